#pragma once
// Every file the program writes goes through here: the bytes go to a
// temporary file in the target's folder, which is then renamed over the
// target, so a failed write never leaves a damaged or half-written file.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orvan::files {

// A file written in pieces, for output too large to hold twice. The bytes go
// through an 8192-byte buffer to a temporary file created exclusively
// beside the target (".{name}.{random}.{suffix}", the name cut between
// characters when the whole would not fit in a file name; another random
// name tried when one is taken), so two writers of one target never share it; `commit`
// gives it the permissions of the file it replaces, flushes it to disk,
// renames it over the target and syncs the folder, so that once it returns
// the new file survives a power cut. Dropped uncommitted, or after any
// failure, the temporary file is removed, and nothing else ever is. Errors
// are "could not write {}: {}" (the target and the system's text).
class AtomicFile {
  public:
    static std::expected<AtomicFile, std::string> create(const std::filesystem::path& target,
                                                         std::string_view suffix = "tmp");
    AtomicFile(AtomicFile&&) noexcept;
    AtomicFile& operator=(AtomicFile&&) noexcept;
    ~AtomicFile();

    std::expected<void, std::string> write(std::span<const std::byte> bytes);
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) {
        return write(std::as_bytes(bytes));
    }
    // Once; the file is spent afterwards, whatever the result.
    std::expected<void, std::string> commit();

    const std::filesystem::path& temporary_path() const;

  private:
    struct State;
    explicit AtomicFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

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

// Whether both paths name one existing file: the same canonical path, or
// the same file reached another way (a hard link, a link to it). A path
// that does not exist names no file yet.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace orvan::files
