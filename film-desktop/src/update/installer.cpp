/*
 * Puts installer bytes on disk in a folder closed to other users and confirms that the file holds
 * them. The client first turns the release's format into an extension, then asks for the folder,
 * then writes; a failure at any step stops the install. No state is kept between calls, and
 * failures come back as values with a message. Finding the program's own path stands apart from
 * that sequence.
 */
#include "update/installer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/atomic_file.h"

namespace orvan::update {

namespace {

std::string sys_error() { return std::strerror(errno); }

}  // namespace

std::optional<std::filesystem::path> updates_folder() {
    std::filesystem::path cache;
    // An empty or relative value is passed over, since it would make the folder depend on the
    // working directory. With only HOME=/home/a set, the result is /home/a/.cache/Orvan/updates.
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && std::filesystem::path(x).is_absolute())
        cache = x;
    else if (const char* home = std::getenv("HOME");
             home && std::filesystem::path(home).is_absolute())
        cache = std::filesystem::path(home) / ".cache";
    else
        return std::nullopt;
    return cache / "Orvan" / "updates";
}

std::expected<std::string_view, std::string> installer_extension(std::string_view format) {
    if (format == "nsis") return ".exe";
    if (format == "wix") return ".msi";
    if (format == "deb") return ".deb";
    if (format == "rpm") return ".rpm";
    if (format == "appimage") return ".AppImage";
    return std::unexpected(fmt::format("unsupported installer format: {}", format));
}

std::expected<std::filesystem::path, std::string> write_installer(
    const std::filesystem::path& folder, std::string_view file_name,
    std::span<const std::uint8_t> bytes) {
    const auto path = files::join_plain(folder, file_name);
    if (!path) return std::unexpected(path.error());
    std::error_code ec;
    // Only the parents are made here; the last folder gets its own `mkdir` so that it is private
    // from the start. An error ignored here shows up in that call, and an existing folder is left
    // to the checks below.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(fmt::format("could not make {}: {}", folder.string(), sys_error()));
    struct stat st {};
    // `lstat` judges a link as a link, so one pointing to a directory is refused. The mask keeps
    // the group's and others' bits: mode 0755 leaves 055 and fails, 0700 leaves 0 and passes.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return std::unexpected(
            fmt::format("the folder {} is not private to this user", folder.string()));
    if (auto written = files::write_atomic(*path, std::as_bytes(bytes)); !written)
        return std::unexpected(written.error());
    // Read back what is there now, through no link.
    const int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(fmt::format("could not read {}: {}", path->string(), sys_error()));
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                static_cast<std::uint64_t>(st.st_size) == bytes.size();
    // When type, owner or size is already wrong the buffer stays empty and the loop is skipped.
    std::vector<std::uint8_t> back(same ? bytes.size() : 0);
    std::size_t got = 0;
    while (same && got < back.size()) {
        // A read may return fewer bytes than asked, so the loop goes on from `got`. An interrupted
        // read is retried; an early end leaves `got` short, which counts as a mismatch.
        const ssize_t n = ::read(fd, back.data() + got, back.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!same || got != bytes.size() ||
        (!bytes.empty() && std::memcmp(back.data(), bytes.data(), bytes.size()) != 0)) {
        std::filesystem::remove(*path, ec);
        return std::unexpected(
            fmt::format("the installer at {} changed after it was written", path->string()));
    }
    return *path;
}

std::expected<std::filesystem::path, std::string> relaunch_path() {
    std::error_code ec;
    // Linux adds " (deleted)" to this link's text once the running file is removed, so the path is
    // usable only while that file is still in place.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::unexpected(fmt::format("the program's own file is unknown: {}", ec.message()));
    return self;
}

}  // namespace orvan::update
