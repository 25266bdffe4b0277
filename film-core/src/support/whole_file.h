#pragma once
// Reading a whole file into memory: photos, and every settings, look, stock
// or LUT file through files::read_text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "support/big_buffer.h"

namespace orvan::files {

// No file the program reads whole comes near this; a larger one is refused
// before anything is read (the RAW road takes any unknown extension, so
// this may be any file at all).
inline constexpr std::uint64_t kMaxWholeFile = std::uint64_t{2} << 30;

// The file's bytes, read at the size it has when opened (a file that grows
// meanwhile is read on to its end). Fails with "{} (os error {})" when it
// cannot be opened or read, and with "file too large: {} bytes (more than
// 2 GiB)" above kMaxWholeFile.
std::expected<big::Vector<std::uint8_t>, std::string> read_whole(const std::filesystem::path& path);

}  // namespace orvan::files
