#pragma once
// Every file the program writes goes through here: the bytes go to a
// temporary file in the target's folder, which is then renamed over the
// target, so a failed write never leaves a damaged or half-written file.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orvan::files {

// Writes `bytes` to `path` atomically. The error is a short lower-case text
// naming what failed ("could not write {}: {}").
std::expected<void, std::string> write_atomic(const std::filesystem::path& path,
                                              std::span<const std::byte> bytes);
std::expected<void, std::string> write_atomic(const std::filesystem::path& path,
                                              std::string_view text);

// A name that came from outside, accepted only when it is a plain file name:
// not empty, no separators, not "." or "..", no control characters, not absolute.
bool is_plain_file_name(std::string_view name);

// `folder / name` when `name` is a plain file name.
std::expected<std::filesystem::path, std::string> join_plain(const std::filesystem::path& folder,
                                                             std::string_view name);

}  // namespace orvan::files
