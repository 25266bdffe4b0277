/*
 * Parses version texts strictly and gives them a total order. Parsing cuts the text from the
 * right, build metadata first, then the pre-release, and reads what remains as exactly three
 * numbers; one bad piece rejects the whole text. Identifiers are kept as strings, so comparison
 * decides again which are numeric, and their length is not bounded by an integer type.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>

namespace orvan::update {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
    // A lone "0" is valid, but "01" is not.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Digits alone do not ensure a fit: from_chars reports an error for values above the 64-bit
    // range.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers; numeric pre-release identifiers take no leading
// zeros, build identifiers may.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
    std::vector<std::string> out;
    for (;;) {
        const auto dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        // An empty part covers an empty list, a doubled dot as in "a..b", and a leading or
        // trailing dot, since the text after a final dot is read as one more part.
        if (part.empty() || !std::all_of(part.begin(), part.end(), identifier_char))
            return std::nullopt;
        if (pre && all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
        out.emplace_back(part);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const bool na = all_digits(a[i]), nb = all_digits(b[i]);
        if (na && nb) {
            // Equal-length digit strings compare as numbers; a longer one
            // (without leading zeros) is larger.
            if (a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
            if (const auto c = a[i] <=> b[i]; c != 0) return c;
        } else if (na != nb) {
            // A numeric identifier ranks below an alphanumeric one, so alpha.1 comes before
            // alpha.beta.
            return na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (const auto c = a[i] <=> b[i]; c != 0) {
            return c;
        }
    }
    // All shared positions were equal, so the longer list wins: alpha is below alpha.1.
    return a.size() <=> b.size();
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& o) const {
    if (const auto c = major <=> o.major; c != 0) return c;
    if (const auto c = minor <=> o.minor; c != 0) return c;
    if (const auto c = patch <=> o.patch; c != 0) return c;
    // The list comparison would put an empty pre-release list first, but a release must rank above
    // its pre-releases, so this case is settled beforehand.
    if (pre.empty() != o.pre.empty())
        return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (const auto c = compare_identifiers(pre, o.pre); c != 0) return c;
    return compare_identifiers(build, o.build);
}

std::optional<Version> parse_version(std::string_view text) {
    Version v;
    // The "+" is cut off before looking for "-", because build identifiers may contain hyphens: in
    // "1.0.0+a-b" the hyphen does not start a pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* const fields[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const auto n = number(text.substr(0, dot));
        if (!n) return std::nullopt;
        *fields[i] = *n;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

// The result is a view into the caller's characters, so it is valid only as long as they are.
// parse_version itself refuses a leading "v", so such texts must pass through here first.
std::string_view without_v(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

}  // namespace orvan::update
