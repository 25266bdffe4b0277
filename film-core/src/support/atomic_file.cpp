#include "support/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace orvan::files {

namespace fs = std::filesystem;

static std::string errno_text() { return std::strerror(errno); }

std::expected<void, std::string> write_atomic(const fs::path& path,
                                              std::span<const std::byte> bytes) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::random_device rd;
    const fs::path temp =
        folder / fmt::format(".{}.{:08x}.tmp", path.filename().string(), rd());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(fmt::format("could not write {}: {}", path.string(), errno_text()));
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string why = errno_text();
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(fmt::format("could not write {}: {}", path.string(), why));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = errno_text();
        ::unlink(temp.c_str());
        return std::unexpected(fmt::format("could not write {}: {}", path.string(), why));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string why = errno_text();
        ::unlink(temp.c_str());
        return std::unexpected(fmt::format("could not write {}: {}", path.string(), why));
    }
    return {};
}

std::expected<void, std::string> write_atomic(const fs::path& path, std::string_view text) {
    return write_atomic(path, std::as_bytes(std::span(text.data(), text.size())));
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

std::expected<fs::path, std::string> join_plain(const fs::path& folder, std::string_view name) {
    if (!is_plain_file_name(name))
        return std::unexpected(fmt::format("not a plain file name: {}", name));
    return folder / fs::path(std::string(name));
}

}  // namespace orvan::files
