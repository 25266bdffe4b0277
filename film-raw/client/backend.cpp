// The RAW reader behind film-core's RAW decoding: through the helper process
// (installed when this library is linked into a program) or inside this
// process. The linker is told to keep this object (see
// film-raw/CMakeLists.txt), since nothing refers to it by name.

#include <new>

#include "helper_client.h"
#include "photo/raw.h"
#include "raw_file.h"

extern "C" {
// The symbol the link option names, so that this object is always linked.
extern const int orvan_raw_reader_installed;
const int orvan_raw_reader_installed = 1;
}

namespace orvan::raw_helper {
namespace {

constexpr const char* kNoMemory = "not enough memory for the RAW picture";

// The file's bytes and a RawFile over them; absent when either fails.
std::expected<RawFile, LoadError> opened(const files::OpenedFile& file) {
    auto bytes = files::read_to_end(file.fd(), file.size());
    if (!bytes) return std::unexpected(LoadError::io(std::move(bytes.error())));
    auto raw = RawFile::open(std::move(*bytes));
    if (!raw) return std::unexpected(LoadError::raw(std::move(raw.error())));
    return std::move(*raw);
}

std::expected<RawData, LoadError> decode_here(const files::OpenedFile& file) {
    try {
        auto raw = opened(file);
        if (!raw) return std::unexpected(std::move(raw.error()));
        auto data = raw->decode();
        if (!data) return std::unexpected(LoadError::raw(std::move(data.error())));
        return std::move(*data);
    } catch (const std::bad_alloc&) {
        return std::unexpected(LoadError::raw(kNoMemory));
    }
}

std::optional<RawPreview> preview_here(const files::OpenedFile& file) {
    try {
        auto raw = opened(file);
        return raw ? raw->preview() : std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<RawMetadata> metadata_here(const files::OpenedFile& file) {
    try {
        auto raw = opened(file);
        return raw ? std::optional(raw->metadata()) : std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::expected<RawData, LoadError> decode_through(const files::OpenedFile& file) {
    try {
        return decode(file);
    } catch (const std::bad_alloc&) {
        return std::unexpected(LoadError::raw(kNoMemory));
    }
}

std::optional<RawPreview> preview_through(const files::OpenedFile& file) {
    try {
        return preview(file);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<RawMetadata> metadata_through(const files::OpenedFile& file) {
    try {
        return metadata(file);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

const bool installed = (raw::install(&kThroughHelper), true);

}  // namespace

const raw::Backend kThroughHelper{decode_through, preview_through, metadata_through};
const raw::Backend kInProcess{decode_here, preview_here, metadata_here};

}  // namespace orvan::raw_helper
