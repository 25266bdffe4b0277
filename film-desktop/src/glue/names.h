#pragma once
// Name helpers shared by the pages and the settings records.

#include <span>
#include <string>
#include <string_view>

namespace orvan::names {

// One renamed preset, stock or LUT file: its old name and its current one.
struct Rename {
    std::string_view old_name;
    std::string_view new_name;
};

// Every rename, in the order they are tried (the first match wins).
std::span<const Rename> legacy_renames();

// The current name of a preset, stock or LUT file name (no folder part):
// an old name gives its new name, an old name without its extension gives
// the new name without its extension, any other name comes back unchanged.
// Names compare byte for byte.
std::string legacy_preset_name(std::string_view name);

// ASCII 'A'..'Z' lowered; every other byte unchanged.
std::string ascii_lowered(std::string_view text);
// Equal once ASCII letters are lowered.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace orvan::names
