/*
 * Turns a camera RAW file into white-balanced samples for the demosaic, and passes on its embedded
 * preview and capture metadata. Parsing is left to a backend reached through one atomic pointer,
 * so install has to run before the three file functions can give a result. decode opens the file,
 * hands it to the backend and moves the data into prepare, which checks sizes and layout before it
 * scales the samples in place. Failures come back as values: decode gives a LoadError, prepare a
 * text, preview and metadata an empty optional.
 */
#include "photo/raw.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "parallel.h"
#include "support/memory_budget.h"
#include "support/whole_file.h"

namespace orvan {

CfaPattern CfaPattern::detect(std::span<const std::uint8_t, 48 * 48> map) {
    static constexpr std::size_t kPeriods[] = {2, 6, 8, 16, 48};
    // Compares each of the 48 × 48 entries with its counterpart in the top-left w × h cell: for a
    // 2 × 2 cell, row 3, column 5 is held against row 1, column 1.
    const auto repeats = [&](std::size_t w, std::size_t h) {
        for (std::size_t r = 0; r < 48; ++r)
            for (std::size_t c = 0; c < 48; ++c)
                if (map[48 * r + c] != map[48 * (r % h) + c % w]) return false;
        return true;
    };
    std::size_t best_w = 48, best_h = 48;
    for (std::size_t h : kPeriods)
        for (std::size_t w : kPeriods)
            if (w * h < best_w * best_h && repeats(w, h)) best_w = w, best_h = h;
    CfaPattern p{best_w, best_h, std::vector<std::uint8_t>(best_w * best_h)};
    for (std::size_t r = 0; r < best_h; ++r)
        for (std::size_t c = 0; c < best_w; ++c) p.codes[r * best_w + c] = map[48 * r + c];
    return p;
}

bool CfaPattern::is_bayer() const noexcept {
    if (width != 2 || height != 2 || codes.size() != 4) return false;
    int k[4] = {colour_at(0, 0), colour_at(1, 0), colour_at(0, 1), colour_at(1, 1)};
    // Must come before the sort, which loses the positions. Codes 0, 1, 3, 2 become colours 0, 1,
    // 1, 2 and pass through k[1] == k[2]; two greens in one row, as in 1, 1, 0, 2, fail.
    const bool diagonal = k[0] == k[3] || k[1] == k[2];
    std::sort(k, k + 4);
    return k[0] == 0 && k[1] == 1 && k[2] == 1 && k[3] == 2 && diagonal;
}

bool CfaPattern::is_xtrans() const noexcept {
    if (width != 6 || height != 6 || codes.size() != 36) return false;
    const auto green = [&](std::size_t x, std::size_t y) { return colour_at(x, y) == 1; };
    int counts[3] = {};
    for (std::size_t y = 0; y < 6; ++y)
        for (std::size_t x = 0; x < 6; ++x) {
            if (green(x, y) != green(x % 3, y % 3)) return false;
            ++counts[colour_at(x, y)];
        }
    return counts[0] == 8 && counts[1] == 20 && counts[2] == 8;
}

std::size_t SensorLayout::samples_per_pixel() const noexcept {
    if (const auto* c = std::get_if<Channels>(&kind)) return c->count;
    return 1;
}

namespace raw {
namespace {

// Constant-initialised, so a backend installed during another unit's static initialisation is not
// overwritten afterwards.
constinit std::atomic<const Backend*> g_backend{nullptr};

constexpr const char* kNoBackend = "RAW support is not built into this program";
constexpr const char* kNoMemory = "not enough memory for the RAW picture";

// The fourth multiplier is not tested here, since gains replaces it when it can't be used. The
// negated comparison also rejects NaN.
bool usable(const std::array<float, 4>& m) {
    for (int k = 0; k < 3; ++k)
        if (!(m[k] > 0.0f) || !std::isfinite(m[k])) return false;
    return true;
}

// The camera matrix folded to three colours, column by column; the identity
// when it is not finite or nearly singular.
std::array<float, 9> colour_matrix(const std::array<std::array<float, 4>, 3>& cam) {
    float m[3][3];
    for (int i = 0; i < 3; ++i) {
        m[i][0] = cam[i][0];
        m[i][1] = cam[i][1] + cam[i][3];  // a fourth colour counts as green
        m[i][2] = cam[i][2];
    }
    bool finite = true;
    for (const auto& row : m)
        for (float v : row) finite = finite && std::isfinite(v);
    // Computed in double so that products of three large floats can't overflow. An all-zero
    // matrix, the default in RawData, has determinant 0 and so gives the identity.
    const double det = double{m[0][0]} * (double{m[1][1]} * m[2][2] - double{m[1][2]} * m[2][1]) -
                       double{m[0][1]} * (double{m[1][0]} * m[2][2] - double{m[1][2]} * m[2][0]) +
                       double{m[0][2]} * (double{m[1][0]} * m[2][1] - double{m[1][1]} * m[2][0]);
    if (!finite || !(std::abs(det) >= 1e-8)) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 9> out{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) out[3 * j + i] = m[i][j];
    return out;
}

// Gains with the smallest exactly 1.
std::array<float, 4> gains(const RawData& data) {
    std::array<float, 4> m = usable(data.camera_multipliers)     ? data.camera_multipliers
                             : usable(data.daylight_multipliers) ? data.daylight_multipliers
                                                                 : std::array<float, 4>{1, 1, 1, 1};
    // A fourth multiplier left at 0 would become the minimum below and be divided by, so green's
    // gain stands in for it. With three colours, {1, 0.5, 0.8, 0} becomes {1, 0.5, 0.8, 0.5} and
    // ends as {2, 1, 1.6, 1}.
    if (!(data.colors == 4 && m[3] > 0.0f && std::isfinite(m[3]))) m[3] = m[1];
    const float low = std::min({m[0], m[1], m[2], m[3]});
    return {m[0] / low, m[1] / low, m[2] / low, m[3] / low};
}

}  // namespace

std::optional<std::string> refuse_sensor(std::uint64_t width, std::uint64_t height) {
    // Beyond kMaxPixels the product could overflow; such a sensor never fits.
    if (width * height <= kMaxPixels && memory::fits(width * height * kOpenBytesPerPixel))
        return std::nullopt;
    return fmt::format("the RAW picture is too large for the available memory: {} × {} pixels",
                       width, height);
}

// The release store pairs with the acquire load in backend, so a thread that sees the pointer also
// sees the table filled in before the call.
void install(const Backend* b) noexcept { g_backend.store(b, std::memory_order_release); }

const Backend* backend() noexcept { return g_backend.load(std::memory_order_acquire); }

std::expected<RawImage, std::string> prepare(RawData data) {
    if (data.width == 0 || data.height == 0) return std::unexpected("invalid RAW dimensions");
    const std::size_t spp = data.layout.samples_per_pixel();
    if (std::uint64_t{data.width} * data.height > kMaxPixels)
        return std::unexpected(
            fmt::format("the RAW picture is too large: {} × {} pixels", data.width, data.height));
    // The loops below index by width, height and samples per pixel without further checks; this
    // equality keeps them inside the buffer.
    if (data.samples.size() != std::size_t{data.width} * data.height * spp)
        return std::unexpected("RAW buffer size does not match dimensions");

    RawImage image;
    image.width = data.width;
    image.height = data.height;
    image.orientation = orientation_code(data.orientation);
    // Grey samples have no colour to balance: they leave here unscaled, and the matrix stays the
    // identity.
    if (std::holds_alternative<SensorLayout::Mono>(data.layout.kind)) {
        image.samples = std::move(data.samples);
        image.layout = std::move(data.layout);
        return image;
    }
    // The channel loop below touches samples 0 to 2 of each pixel, so fewer than three can't be
    // handled. A count of 0 also ends here, having passed the size check with an empty buffer.
    if (std::holds_alternative<SensorLayout::Channels>(data.layout.kind) && spp <= 2)
        return std::unexpected(
            fmt::format("unsupported RAW layout with {} samples per pixel", spp));

    image.camera_to_srgb = colour_matrix(data.camera_to_srgb);
    // No gain is below 1, so a sample already at 1.0 stays there after the cap, and highlights
    // clipped in all channels keep equal values.
    const std::array<float, 4> g = gains(data);
    float* s = data.samples.data();
    const std::size_t width = data.width;
    if (const auto* cfa = std::get_if<SensorLayout::Cfa>(&data.layout.kind)) {
        const CfaPattern& pattern = cfa->pattern;
        // A zero period would be a division by zero in the row loop, and a short code list would
        // be read past its end.
        if (pattern.width == 0 || pattern.height == 0 ||
            pattern.codes.size() != pattern.width * pattern.height)
            return std::unexpected("unsupported RAW layout");
        // Each call writes its own row and only reads the gains and the pattern, so rows can run
        // in any order. Code 3 uses its own gain, g[3], and the mask keeps other codes inside the
        // four gains.
        parallel::rows(data.height, [&](std::size_t y) {
            float* row = s + y * width;
            const std::uint8_t* codes = pattern.codes.data() + (y % pattern.height) * pattern.width;
            for (std::size_t x = 0, xm = 0; x < width;
                 ++x, xm = xm + 1 == pattern.width ? 0 : xm + 1)
                row[x] = std::min(row[x] * g[codes[xm] & 3], 1.0f);
        });
    } else {
        // Channels after the third are stepped over and stay as the reader gave them.
        const std::size_t pixels = width * data.height;
        for (std::size_t p = 0; p < pixels; ++p)
            for (std::size_t k = 0; k < 3; ++k)
                s[p * spp + k] = std::min(s[p * spp + k] * g[k], 1.0f);
    }
    // Moved only now, because s and pattern refer into data while the loops run.
    image.samples = std::move(data.samples);
    image.layout = std::move(data.layout);
    return image;
}

std::expected<RawImage, LoadError> decode(const std::filesystem::path& path) {
    try {
        auto file = files::open_whole(path);
        if (!file) return std::unexpected(LoadError::io(std::move(file.error())));
        const Backend* b = backend();
        // Checked after the file is opened, so an unreadable file is reported as such even with no
        // backend installed.
        if (b == nullptr) return std::unexpected(LoadError::raw(kNoBackend));
        // The reader is closed and the file's bytes freed before the gains.
        auto data = b->decode(*file);
        if (!data) return std::unexpected(std::move(data.error()));
        auto image = prepare(std::move(*data));
        if (!image) return std::unexpected(LoadError::raw(std::move(image.error())));
        return std::move(*image);
    } catch (const std::bad_alloc&) {
        return std::unexpected(LoadError::raw(kNoMemory));
    }
}

// An unreadable file, a missing backend and a failed allocation give the same empty result as a
// file without a preview.
std::optional<RawPreview> preview(const std::filesystem::path& path) {
    try {
        auto file = files::open_whole(path);
        const Backend* b = backend();
        if (!file || b == nullptr) return std::nullopt;
        return b->preview(*file);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<RawMetadata> metadata(const std::filesystem::path& path) {
    try {
        auto file = files::open_whole(path);
        const Backend* b = backend();
        if (!file || b == nullptr) return std::nullopt;
        return b->metadata(*file);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace raw
}  // namespace orvan
