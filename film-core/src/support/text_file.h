#pragma once
// Reading a whole text file that must be UTF-8.

#include <expected>
#include <filesystem>
#include <string>

namespace orvan::files {

// The file's bytes. Fails as files::read_whole does ("{} (os error {})",
// the system's message and number, when it cannot be opened or read), and
// with "stream did not contain valid UTF-8" when its bytes are not UTF-8.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path);

}  // namespace orvan::files
