/*
 * Reads a file into one buffer and hands back failures as text instead of throwing them.
 * open_whole asks the system for the size and refuses a large regular file before a byte is read.
 * read_to_end takes that size as a first guess for its buffer and goes on until read gives 0, so a
 * wrong guess costs only a resize. read_whole joins the two and keeps the OpenedFile alive until
 * the read is over.
 */
#include "support/whole_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/os_error.h"

namespace orvan::files {
namespace {

std::string too_large(std::uint64_t bytes) {
    return fmt::format("file too large: {} bytes (more than 2 GiB)", bytes);
}

}  // namespace

OpenedFile::~OpenedFile() {
    // A moved-from object holds -1, so the descriptor is closed once, by its last owner.
    if (fd_ >= 0) ::close(fd_);
}

std::expected<OpenedFile, std::string> open_whole(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error(errno));
    // Owned from here on, so the early returns below close it; the size is filled in once it is
    // known.
    OpenedFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
    // Pipes and devices say nothing of their size: they are read to their end.
    const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (size > kMaxWholeFile) return std::unexpected(too_large(size));
    file.size_ = size;
    return file;
}

std::expected<big::Vector<std::uint8_t>, std::string> read_to_end(int fd, std::uint64_t size) {
    if (size > kMaxWholeFile) return std::unexpected(too_large(size));
    // One byte more than the file has, so that its end shows without
    // growing the buffer; the read writes every byte that is kept.
    auto bytes = big::uninitialised<std::uint8_t>(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        // With a right size of 100 the buffer has 101 bytes: one read may bring 100, the next has
        // room for one and gives 0, so this is not entered. With size 0 the buffer goes from 1
        // byte to 65536, then doubles.
        if (filled == bytes.size()) {
            if (filled > kMaxWholeFile) return std::unexpected(too_large(filled));
            bytes.resize(std::max<std::size_t>(2 * filled, std::size_t{1} << 16));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            // A signal came before any byte was read; nothing is lost by asking again.
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // The check in the loop sees only a full buffer. After doubling from exactly 2 GiB to 4 GiB,
    // the end may come anywhere between, and is caught here.
    if (filled > kMaxWholeFile) return std::unexpected(too_large(filled));
    bytes.resize(filled);
    return bytes;
}

std::expected<big::Vector<std::uint8_t>, std::string> read_whole(
    const std::filesystem::path& path) {
    auto file = open_whole(path);
    if (!file) return std::unexpected(std::move(file.error()));
    return read_to_end(file->fd(), file->size());
}

}  // namespace orvan::files
