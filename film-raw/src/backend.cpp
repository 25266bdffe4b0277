// Installs the RAW reader into film-core's RAW decoding when this library is
// linked into a program. The linker is told to keep this object (see
// film-raw/CMakeLists.txt), since nothing refers to it by name.

#include <new>

#include "raw.h"
#include "raw_file.h"

extern "C" {
// The symbol the link option names, so that this object is always linked.
extern const int orvan_raw_reader_installed;
const int orvan_raw_reader_installed = 1;
}

namespace orvan {
namespace {

constexpr const char* kNoMemory = "not enough memory for the RAW picture";

std::expected<RawData, std::string> decode(big::Vector<std::uint8_t> bytes) {
    try {
        auto file = RawFile::open(std::move(bytes));
        if (!file) return std::unexpected(std::move(file.error()));
        return file->decode();
    } catch (const std::bad_alloc&) {
        return std::unexpected(kNoMemory);
    }
}

std::optional<RawPreview> preview(big::Vector<std::uint8_t> bytes) {
    try {
        auto file = RawFile::open(std::move(bytes));
        if (!file) return std::nullopt;
        const std::uint8_t orientation = file->orientation();
        auto jpeg = file->preview_jpeg();
        if (!jpeg) return std::nullopt;
        return RawPreview{std::move(*jpeg), raw::orientation_code(orientation)};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<RawMetadata> metadata(big::Vector<std::uint8_t> bytes) {
    try {
        auto file = RawFile::open(std::move(bytes));
        if (!file) return std::nullopt;
        return file->metadata();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

constexpr raw::Backend kBackend{decode, preview, metadata};

const bool installed = (raw::install(&kBackend), true);

}  // namespace
}  // namespace orvan
