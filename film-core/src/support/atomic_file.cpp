#include "support/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "support/utf8.h"

namespace orvan::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBuffer = 8192;
// Fresh random names tried before a folder full of them counts as a failure.
constexpr int kNameAttempts = 16;

// The longest file name the file systems take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

std::string errno_text() { return std::strerror(errno); }

// The temporary file's name: the target's name cut (between characters) so
// the whole fits in a file name even when the target's name nearly fills one.
std::string temporary_name(const fs::path& target, std::uint32_t random, std::string_view suffix) {
    const std::string tail = fmt::format(".{:08x}.{}", random, suffix);
    const std::size_t room = kMaxNameBytes - std::min(kMaxNameBytes, tail.size() + 1);
    return fmt::format(".{}{}", utf8::prefix(target.filename().native(), room), tail);
}

// Makes a finished rename survive a power cut: the folder's entry is on disk
// too. Filesystems that cannot sync a folder say so with EINVAL; their
// rename is as durable as they make it.
bool sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

}  // namespace

struct AtomicFile::State {
    fs::path target, folder, temp;
    int fd = -1;
    std::size_t used = 0;
    bool failed = false;
    char buffer[kBuffer];

    std::unexpected<std::string> fail(const std::string& why) {
        failed = true;
        return std::unexpected(fmt::format("could not write {}: {}", target.string(), why));
    }
    std::expected<void, std::string> put(const char* p, std::size_t left) {
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno_text());
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return {};
    }
    std::expected<void, std::string> flush() {
        const std::size_t n = used;
        used = 0;
        return put(buffer, n);
    }
    // Closes and removes the temporary file: only ever the one made here.
    void discard() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        ::unlink(temp.c_str());
    }
};

AtomicFile::AtomicFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
AtomicFile::AtomicFile(AtomicFile&&) noexcept = default;
AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        if (state_ && state_->fd >= 0) state_->discard();
        state_ = std::move(other.state_);
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    if (state_ && state_->fd >= 0) state_->discard();
}

std::expected<AtomicFile, std::string> AtomicFile::create(const fs::path& target,
                                                          std::string_view suffix) {
    auto state = std::make_unique<State>();
    state->target = target;
    state->folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device rd;
    // Created exclusively: a name already taken (another writer's, or a
    // leftover) is never opened, and another is tried.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        state->temp = state->folder / temporary_name(target, rd(), suffix);
        state->fd = ::open(state->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (state->fd >= 0) return AtomicFile(std::move(state));
        if (errno != EEXIST) break;
    }
    return state->fail(errno_text());
}

const fs::path& AtomicFile::temporary_path() const { return state_->temp; }

std::expected<void, std::string> AtomicFile::write(std::span<const std::byte> bytes) {
    State& s = *state_;
    if (s.fd < 0 || s.failed) return s.fail("the file is no longer open");
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    if (s.used + left <= kBuffer) {
        std::memcpy(s.buffer + s.used, p, left);
        s.used += left;
        return {};
    }
    if (auto ok = s.flush(); !ok) return ok;
    if (left >= kBuffer) return s.put(p, left);
    std::memcpy(s.buffer, p, left);
    s.used = left;
    return {};
}

std::expected<void, std::string> AtomicFile::commit() {
    State& s = *state_;
    if (s.fd < 0 || s.failed) {
        s.discard();
        return s.fail("the file is no longer open");
    }
    auto ok = s.flush();
    // A file replaced keeps its permissions.
    struct stat old {};
    if (ok && ::stat(s.target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(s.fd, old.st_mode & 07777) != 0)
        ok = s.fail(errno_text());
    if (ok && ::fsync(s.fd) != 0) ok = s.fail(errno_text());
    const int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0 && ok) ok = s.fail(errno_text());
    if (ok && ::rename(s.temp.c_str(), s.target.c_str()) != 0) ok = s.fail(errno_text());
    if (!ok) {
        ::unlink(s.temp.c_str());
        return ok;
    }
    // The new file is in place; until its folder is synced a power cut may
    // still bring the old one back, so "saved" waits for that.
    if (!sync_folder(s.folder)) return s.fail(errno_text());
    return ok;
}

std::expected<void, std::string> write_atomic(const fs::path& path,
                                              std::span<const std::byte> bytes) {
    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto ok = file->write(bytes); !ok) return ok;
    return file->commit();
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

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = fs::canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::canonical(b, ec);
    if (!ec && ca == cb) return true;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace orvan::files
