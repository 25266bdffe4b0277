#pragma once
// Reading a whole text file that must be UTF-8.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace orvan::files {

// The file's bytes. Fails as files::read_whole does ("{} (os error {})",
// the system's message and number, when it cannot be opened or read), and
// with "stream did not contain valid UTF-8" when its bytes are not UTF-8.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path);

// The same for a file from outside that must hold at most `limit` bytes (a
// whole number of MiB): a larger one is refused before it is read (and one
// that grew past it while read) with `larger_than(limit)`.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path,
                                                  std::uint64_t limit);
// "the file is larger than {} MiB".
std::string larger_than(std::uint64_t limit);

}  // namespace orvan::files
