#pragma once
// Where a verified installer is put before it is handed to the system: a
// folder of this user's alone, re-checked after writing so that nothing but
// the verified bytes is ever started; and the program's own path for the
// relaunch, found here, never taken from the feed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvan::update {

// <cache>/Orvan/updates, <cache> being $XDG_CACHE_HOME when it is absolute,
// else ~/.cache; none when neither is known.
std::optional<std::filesystem::path> updates_folder();

// The installer's file extension by its format ("nsis" .exe, "wix" .msi,
// "deb", "rpm", "appimage" .AppImage); an unknown format fails.
std::expected<std::string_view, std::string> installer_extension(std::string_view format);

// Writes the installer into `folder` (created private to this user, and
// refused unless it is a real folder of this user that no one else may
// read or write) as `file_name`, then opens it again without following
// links and checks it is a plain file of ours holding exactly `bytes`.
std::expected<std::filesystem::path, std::string> write_installer(
    const std::filesystem::path& folder, std::string_view file_name,
    std::span<const std::uint8_t> bytes);

// The running program's own file, to start again after an install.
std::expected<std::filesystem::path, std::string> relaunch_path();

}  // namespace orvan::update
