/*
 * Reads a whole file into a string and hands it over only if its bytes are valid UTF-8. Both
 * overloads end in the same conversion, and errors from opening or reading pass through unchanged.
 * The limited one checks the size before and after the read.
 */
#include "support/text_file.h"

#include <fmt/format.h>

#include "support/utf8.h"
#include "support/whole_file.h"

namespace orvan::files {

namespace {

std::expected<std::string, std::string> text_of(const big::Vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!utf8::valid(text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return text_of(*bytes);
}

std::string larger_than(std::uint64_t limit) {
    // The shift divides by 2^20 and drops the remainder: 5242880 gives 5.
    return fmt::format("the file is larger than {} MiB", limit >> 20);
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& path,
                                                  std::uint64_t limit) {
    auto file = open_whole(path);
    if (!file) return std::unexpected(std::move(file.error()));
    // A file of exactly `limit` bytes is accepted.
    if (file->size() > limit) return std::unexpected(larger_than(limit));
    auto bytes = read_to_end(file->fd(), file->size());
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // It may have grown since.
    if (bytes->size() > limit) return std::unexpected(larger_than(limit));
    return text_of(*bytes);
}

}  // namespace orvan::files
