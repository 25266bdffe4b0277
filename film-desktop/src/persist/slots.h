#pragma once
// The eight snapshot slots: "slots.toml" in the settings folder. Each slot
// has a name the user may give it and up to 20 saved versions of a look,
// newest first. Loaded once at start; after each change the application
// writes the whole file. Unknown keys are skipped; a wrong type fails the
// whole file, which then loads as eight empty slots.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persist/settings_folder.h"
#include "toml/toml_form.h"

namespace orvan {

struct Version {
    std::uint64_t saved = 0;  // seconds since 1970-01-01 UTC; 0 when the clock is earlier
    std::string look;         // look-file TOML text
    std::string from;         // the name of the look it was saved from

    bool operator==(const Version&) const = default;
};

struct Slot {
    std::string name;               // empty for none
    std::vector<Version> versions;  // newest first

    bool operator==(const Slot&) const = default;

    // The slot's label, `number` counting from 1: its name; else "Empty"
    // without versions; else "Look {}" when the newest version has no
    // source; else that source with every trailing ".toml" removed and "_"
    // shown as spaces.
    std::string display_name(std::size_t number) const;
};

struct Slots {
    static constexpr std::size_t COUNT = 8;
    static constexpr std::size_t MAX_VERSIONS = 20;

    std::vector<Slot> slots = std::vector<Slot>(COUNT);

    bool operator==(const Slots&) const = default;

    // Always eight slots: a missing or unreadable file gives eight empty
    // ones; a file with more is cut to its first eight, one with fewer is
    // padded with empty slots.
    static Slots load(const std::filesystem::path& folder = settings::settings_dir());
    // The eight slots of a slots file anywhere; none when it does not read.
    static std::optional<Slots> load_file(const std::filesystem::path& file);
    settings::Saved save(const std::filesystem::path& folder = settings::settings_dir()) const;

    // Puts a version in front of slot `index` (0..7), dropping the oldest
    // beyond 20. False, and nothing changes, when the slot's newest version
    // already holds exactly this look text.
    bool push_version(std::size_t index, std::string look, std::string from, std::uint64_t saved);

    std::expected<std::string, std::string> to_toml() const;
    // The slots as the file gives them (any number of them).
    static toml_form::Result<Slots> from_toml(std::string_view text);
};

}  // namespace orvan
