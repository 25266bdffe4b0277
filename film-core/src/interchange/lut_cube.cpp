// .cube text: reading, writing and loading LUT files.

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "edit/lightroom/lightroom.h"
#include "film/stock_file.h"
#include "interchange/lut.h"
#include "support/atomic_file.h"
#include "support/number_text.h"
#include "support/text_file.h"
#include "support/utf8.h"

namespace orvan {
namespace {

// The most colour lines any size allows: lines past it are counted, never
// kept, so a huge file cannot pile them up before the count is checked.
constexpr std::size_t kMaxEntries = std::size_t{Lut3d::kMaxSize} * Lut3d::kMaxSize * Lut3d::kMaxSize;

// Calls each(word) for the white-space-separated words of a text, never an
// empty one.
template <class Each>
void for_each_word(std::string_view s, Each&& each) {
    // A start of npos means the scan is between words. White space may take several bytes, so its
    // length both ends a word and says how far to skip.
    std::size_t at = 0, start = std::string_view::npos;
    while (at < s.size()) {
        if (const std::size_t n = utf8::white_space_at(s, at)) {
            if (start != std::string_view::npos) each(s.substr(start, at - start));
            start = std::string_view::npos;
            at += n;
        } else {
            if (start == std::string_view::npos) start = at;
            ++at;
        }
    }
    // A word that runs to the end of the text has no white space after it to report it.
    if (start != std::string_view::npos) each(s.substr(start));
}

// Reads exactly K numbers. Errors are ranked: the first unreadable word, then a wrong count, then
// a value that isn't finite.
template <std::size_t K>
std::expected<std::array<float, K>, std::string> numbers(std::string_view text) {
    std::array<float, K> out{};
    std::size_t count = 0;
    bool finite = true;
    std::optional<std::string_view> bad;
    for_each_word(text, [&](std::string_view w) {
        // The word loop can't be stopped early, so words after the first bad one are passed over.
        if (bad) return;
        const std::optional<float> read = number_text::read_float(w);
        if (!read) {
            bad = w;
            return;
        }
        const float v = *read;
        finite = finite && std::isfinite(v);
        // Extra numbers are counted but not stored, so "1 2 3 4" read for K = 3 reports 4 found
        // without writing past the array.
        if (count < K) out[count] = v;
        ++count;
    });
    if (bad) return std::unexpected(fmt::format("not a number: {}", *bad));
    if (count != K) return std::unexpected(fmt::format("expected {} numbers, found {}", K, count));
    if (!finite) return std::unexpected(std::string("numbers must be finite"));
    return out;
}

// Digits with one optional leading "+", at most 2⁶⁴ − 1.
std::optional<std::uint64_t> unsigned_number(std::string_view s) {
    // std::from_chars takes no leading plus. Only one is removed, so "++5" fails the digit test
    // below.
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Here a value above 2⁶⁴ − 1 fails, as from_chars reports it out of range.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Separates keyword lines from colour lines. A line such as "nan 0 0" therefore counts as an
// unknown keyword, not as a colour.
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Reads the text in one pass and stops at the first bad line. Keywords may come before or after
// the colours, so the checks that need the size and the domain wait until the end. When a keyword
// is repeated, its last value holds.
std::expected<Lut3d, LutError> Lut3d::parse_cube(std::string_view text) {
    std::vector<Rgb> entries;
    std::size_t colour_lines = 0;
    std::optional<std::string> title;
    std::optional<std::uint32_t> size;
    Rgb lo{0, 0, 0}, hi{1, 1, 1};

    std::size_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        std::string_view line =
            text.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
        // Moved on before the line is examined, so each continue below goes to the next line.
        at = feed == std::string_view::npos ? text.size() : feed + 1;
        // Blank and comment lines count too, which keeps error positions equal to those in a text
        // editor.
        ++number;
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        line = utf8::trim(line);
        if (line.empty() || line.front() == '#') continue;

        if (!is_ascii_letter(line.front())) {
            auto rgb = numbers<3>(line);
            if (!rgb) return std::unexpected(LutError::parse(number, std::move(rgb.error())));
            if (entries.size() < kMaxEntries) entries.push_back(*rgb);
            // Counted even when the colour was not kept, so the error at the end can give the true
            // number of lines.
            ++colour_lines;
            continue;
        }
        std::size_t end = 0;
        while (end < line.size() && !utf8::white_space_at(line, end)) ++end;
        const std::string_view keyword = line.substr(0, end);
        const std::string_view argument = utf8::trim(line.substr(end));
        if (keyword == "TITLE") {
            std::string_view t = argument;
            while (t.starts_with('"')) t.remove_prefix(1);
            while (t.ends_with('"')) t.remove_suffix(1);
            // Quotes are optional, and a title of nothing but quotes becomes an empty title, not a
            // missing one.
            title = std::string(t);
        } else if (keyword == "LUT_3D_SIZE") {
            const auto n = unsigned_number(argument);
            if (!n) return std::unexpected(LutError::parse(number, fmt::format("bad LUT_3D_SIZE {}", argument)));
            // Checked while still 64 bits wide: 4294967298 would otherwise narrow to 2 and pass.
            if (*n < kMinSize || *n > kMaxSize)
                return std::unexpected(
                    LutError::parse(number, fmt::format("LUT_3D_SIZE {} out of range 2..=256", *n)));
            size = static_cast<std::uint32_t>(*n);
        } else if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
            auto v = numbers<3>(argument);
            if (!v) return std::unexpected(LutError::parse(number, std::move(v.error())));
            (keyword == "DOMAIN_MIN" ? lo : hi) = *v;
        } else if (keyword == "LUT_3D_INPUT_RANGE") {
            // One pair of numbers serves all three channels. It sets the same bounds as the DOMAIN
            // keywords, so whichever line comes later wins.
            auto v = numbers<2>(argument);
            if (!v) return std::unexpected(LutError::parse(number, std::move(v.error())));
            lo = {(*v)[0], (*v)[0], (*v)[0]};
            hi = {(*v)[1], (*v)[1], (*v)[1]};
        } else if (keyword == "LUT_1D_SIZE") {
            // Ends the read even if the text also names a 3D size. Keywords matching no branch are
            // ignored.
            return std::unexpected(LutError::unsupported("1D LUTs are not supported"));
        }
    }

    if (!size) return std::unexpected(LutError::unsupported("missing LUT_3D_SIZE"));
    const std::size_t n = *size, cube = n * n * n;
    // For size 2 this asks for exactly 8 colour lines; both fewer and more are refused.
    if (colour_lines != cube)
        return std::unexpected(LutError::unsupported(
            fmt::format("expected {} colour lines for size {}, found {}", cube, n, colour_lines)));
    // Sampling divides by this difference, so equal bounds are refused as well as reversed ones,
    // in each channel.
    for (int c = 0; c < 3; ++c)
        if (!(hi[c] - lo[c] > 0))
            return std::unexpected(LutError::unsupported("DOMAIN_MAX must be above DOMAIN_MIN"));
    auto lut = from_data(*size, std::move(entries), std::move(title));
    // The factory leaves the domain at 0..1, so the bounds read from the text are set afterwards,
    // before the table is handed out.
    if (lut) lut->domain_min_ = lo, lut->domain_max_ = hi;
    return lut;
}

// Writes the entries in storage order, the order the parser expects. Colours are rounded to six
// decimals, so 1/3 is written as 0.333333 and a table read back can differ slightly.
std::string Lut3d::to_cube() const {
    fmt::memory_buffer out;
    if (title_) {
        std::string t = *title_;
        // Inner quotes become apostrophes, as the title is itself written between quotes: 5" print
        // is written as 5' print.
        for (char& c : t)
            if (c == '"') c = '\'';
        fmt::format_to(std::back_inserter(out), "TITLE \"{}\"\n", t);
    }
    fmt::format_to(std::back_inserter(out), "LUT_3D_SIZE {}\n", size_);
    for (const auto& [word, v] : {std::pair{"DOMAIN_MIN", &domain_min_}, {"DOMAIN_MAX", &domain_max_}})
        fmt::format_to(std::back_inserter(out), "{} {} {} {}\n", word, stock::shortest_float((*v)[0]),
                       stock::shortest_float((*v)[1]), stock::shortest_float((*v)[2]));
    for (const Rgb& e : entries_)
        fmt::format_to(std::back_inserter(out), "{:.6f} {:.6f} {:.6f}\n", e[0], e[1], e[2]);
    return fmt::to_string(out);
}

std::expected<void, std::string> Lut3d::save_cube(const std::filesystem::path& path) const {
    // The whole text is built in memory before the file is written.
    return files::write_atomic(path, to_cube());
}

std::expected<Lut3d, LutError> Lut3d::load(const std::filesystem::path& path) {
    if (number_text::equals_lower(path.extension().string(), ".xmp")) {
        // A Lightroom look profile: the renderers apply the profile in
        // place of a table.
        auto text = lightroom::read_xmp_file(path);
        // An oversized profile is recognised by comparing the error text with the reader's
        // constant, and counts as unsupported; other read failures are I/O errors.
        if (!text)
            return std::unexpected(text.error() == lightroom::kXmpTooLarge
                                       ? LutError::unsupported(std::move(text.error()))
                                       : LutError::io(std::move(text.error())));
        auto profile = lightroom::read_profile(*text);
        if (!profile) return std::unexpected(LutError::unsupported(std::move(profile.error())));
        // Copied before the profile is moved from: both are arguments of the same call, whose
        // evaluation order isn't fixed.
        std::string name = profile->name;
        return from_profile(std::make_shared<const profile::Profile>(std::move(*profile)), std::move(name));
    }
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    // A failed size query is not reported here; the read below is then attempted and gives its own
    // error.
    if (!ec && bytes > kMaxCubeBytes)
        return std::unexpected(LutError::unsupported("the file is larger than 1 GiB"));
    auto text = files::read_text(path);
    if (!text) return std::unexpected(LutError::io(std::move(text.error())));
    return parse_cube(*text);
}

}  // namespace orvan
