#pragma once
// Three-dimensional colour lookup tables: a lattice of n × n × n output
// colours sampled trilinearly, built from colours, fitted to example pairs,
// or read from .cube text; or, in place of a table, a Lightroom profile that
// the renderers apply instead.
//
// Common rules: the entry of lattice point (r, g, b), each index 0..n − 1, is
// at r + n·g + n²·b (red changes fastest, then green, then blue). Lattice
// point i of a channel stands for the input min + i·(max − min)/(n − 1). A
// LUT never changes after it is built and is shared by `std::shared_ptr<const
// Lut3d>` between the GUI, the render thread and the workers.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::profile {
class Profile;  // a Lightroom profile prepared for rendering (edit/profile)
}

namespace orvan {

using Rgb = std::array<float, 3>;

// Why a LUT could not be read or built.
struct LutError {
    enum class Kind : std::uint8_t { Io, Parse, Unsupported };
    Kind kind = Kind::Unsupported;
    std::size_t line = 0;  // Parse: the 1-based line
    std::string message;   // Io: the system's text; Parse, Unsupported: the reason

    static LutError io(std::string text) { return {Kind::Io, 0, std::move(text)}; }
    static LutError parse(std::size_t line, std::string message) {
        return {Kind::Parse, line, std::move(message)};
    }
    static LutError unsupported(std::string message) {
        return {Kind::Unsupported, 0, std::move(message)};
    }

    // "I/O error: {}", "line {}: {}" or "unsupported LUT: {}".
    std::string text() const;
    // The debugging form: `Io("…")`, `Parse { line: 5, message: "…" }`,
    // `Unsupported("…")`.
    std::string debug() const;

    bool operator==(const LutError&) const = default;
};

class Lut3d {
  public:
    // Points per axis of every LUT the readers and `from_data` make.
    static constexpr std::uint32_t kMinSize = 2;
    static constexpr std::uint32_t kMaxSize = 256;

    // n in 2..=256 and exactly n³ colours in storage order; else Unsupported
    // "size {} needs {} colours, got {}". Domain 0..1, no profile.
    static std::expected<Lut3d, LutError> from_data(std::uint32_t n, std::vector<Rgb> entries,
                                                    std::optional<std::string> title = {});
    // The size-2 identity carrying the profile, which the renderers apply in
    // place of the table.
    static Lut3d from_profile(std::shared_ptr<const profile::Profile> profile,
                              std::optional<std::string> title);
    // The entry of (r, g, b) is (r, g, b)/(n − 1); n is not checked (≥ 2).
    static Lut3d identity(std::uint32_t n);

    // The table of size n whose samples best reproduce the pairs (before,
    // after), kept smooth across neighbouring lattice points and pulled
    // gently toward the identity: conjugate gradients on the normal
    // equations, per channel. Inputs are clamped to 0..1; every entry of the
    // result lies in 0..1. n ≥ 2 is the caller's to ensure.
    static Lut3d fit(std::uint32_t n, std::span<const std::pair<Rgb, Rgb>> pairs, float smoothness,
                     std::optional<std::string> title = {});

    // .cube text: reading, writing. `load` reads an .xmp file (any letter
    // case) as a Lightroom look profile, anything else as .cube text; a file
    // above kMaxCubeBytes is refused before it is read.
    static std::expected<Lut3d, LutError> parse_cube(std::string_view text);
    static std::expected<Lut3d, LutError> load(const std::filesystem::path& path);
    std::string to_cube() const;
    // Written atomically; the error is the file system's text.
    std::expected<void, std::string> save_cube(const std::filesystem::path& path) const;

    // 1 GiB: 64 bytes a colour line for the largest table (256³ lines),
    // more than twice what this writer or any common one puts there.
    static constexpr std::uint64_t kMaxCubeBytes = std::uint64_t{1} << 30;

    // Trilinear lookup: inputs outside the domain take the nearest face, a
    // NaN channel the domain's minimum; the result is not clamped. Allocates
    // nothing.
    Rgb sample(Rgb colour) const noexcept;

    std::uint32_t size() const noexcept { return size_; }
    std::span<const Rgb> entries() const noexcept { return entries_; }
    const std::optional<std::string>& title() const noexcept { return title_; }
    const Rgb& domain_min() const noexcept { return domain_min_; }
    const Rgb& domain_max() const noexcept { return domain_max_; }
    const std::shared_ptr<const profile::Profile>& profile() const noexcept { return profile_; }

  private:
    Lut3d() = default;

    std::vector<Rgb> entries_;
    std::optional<std::string> title_;
    std::uint32_t size_ = 0;
    std::shared_ptr<const profile::Profile> profile_;
    Rgb domain_min_{0, 0, 0};
    Rgb domain_max_{1, 1, 1};
};

}  // namespace orvan
