#pragma once
// Reading a whole file into memory: photos, and every settings, look, stock
// or LUT file through files::read_text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>

#include "support/big_buffer.h"

namespace orvan::files {

// No file the program reads whole comes near this; a larger one is refused
// before anything is read (the RAW road takes any unknown extension, so
// this may be any file at all).
inline constexpr std::uint64_t kMaxWholeFile = std::uint64_t{2} << 30;

// A file opened to be read whole: its descriptor (close-on-exec, closed
// when this goes) and its size when it is a regular file (else 0).
class OpenedFile {
  public:
    OpenedFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    OpenedFile(OpenedFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)), size_(o.size_) {}
    OpenedFile& operator=(OpenedFile&&) = delete;
    ~OpenedFile();
    int fd() const noexcept { return fd_; }
    std::uint64_t size() const noexcept { return size_; }

  private:
    friend std::expected<OpenedFile, std::string> open_whole(const std::filesystem::path& path);
    int fd_;
    std::uint64_t size_;
};

// Opens the file. Fails with "{} (os error {})" (the system's text) when it
// cannot be opened, and with "file too large: {} bytes (more than 2 GiB)"
// above kMaxWholeFile.
std::expected<OpenedFile, std::string> open_whole(const std::filesystem::path& path);

// Reads the descriptor from where it stands to its end (`size` a hint: the
// size it has now), under the same limit; fails with the system's text.
std::expected<big::Vector<std::uint8_t>, std::string> read_to_end(int fd, std::uint64_t size);

// The file's bytes, read at the size it has when opened (a file that grows
// meanwhile is read on to its end): open_whole, then read_to_end.
std::expected<big::Vector<std::uint8_t>, std::string> read_whole(const std::filesystem::path& path);

}  // namespace orvan::files
