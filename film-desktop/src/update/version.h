#pragma once
// Semantic versions (major.minor.patch, an optional pre-release after "-" and
// build metadata after "+"), as the update feed and the signed releases name
// them, and their order.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::update {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // dot-separated identifiers, empty for a release
    std::vector<std::string> build;  // dot-separated identifiers

    // Precedence: the numbers, then a release above its pre-releases,
    // pre-release identifiers one by one (numeric ones by value and below
    // alphanumeric ones, a shorter list first on a common prefix), then the
    // build metadata the same way, so that two different texts never tie.
    std::strong_ordering operator<=>(const Version& o) const;
    bool operator==(const Version& o) const { return (*this <=> o) == 0; }
};

// A version text, strict: no leading zeros in numbers, identifiers of
// [0-9A-Za-z-], nothing around it.
std::optional<Version> parse_version(std::string_view text);

// The text with every leading lower-case "v" removed.
std::string_view without_v(std::string_view text);

}  // namespace orvan::update
