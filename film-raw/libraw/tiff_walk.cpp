#include "tiff_walk.h"

#include <algorithm>

#include "photo/exif.h"

namespace orvan::adapter::tiff_walk {
namespace {

constexpr std::uint16_t kSubIfds = 330;
constexpr std::uint16_t kExifIfd = 34665;
constexpr std::uint16_t kCfaRepeatPatternDim = 33421;
constexpr std::uint16_t kCfaPattern = 33422;
constexpr std::uint16_t kKodakCfaPattern = 64777;

// Bytes of one value of a TIFF type, as LibRaw counts them: the EXIF
// reader's sizes, 4 for an IFD offset, and one byte for unknown types.
std::uint64_t type_size(std::uint16_t type) {
    if (const std::uint32_t size = exif::type_size(type); size != 0) return size;
    return type == 13 ? 4 : 1;
}

}  // namespace

bool File::has_header() const noexcept {
    if (bytes_.size() < 8) return false;
    const bool little = bytes_[0] == 'I' && bytes_[1] == 'I';
    const bool big = bytes_[0] == 'M' && bytes_[1] == 'M';
    if (!little && !big) return false;
    // TIFF, ORF's two and RW2's magic numbers.
    const std::uint16_t magic = u16(2);
    return magic == 42 || magic == 0x4F52 || magic == 0x5352 || magic == 0x55;
}

std::uint16_t File::u16(std::uint64_t at) const noexcept {
    if (at > bytes_.size() || bytes_.size() - at < 2) return 0;
    const std::uint16_t a = bytes_[at], b = bytes_[at + 1];
    return bytes_[0] == 'I' ? static_cast<std::uint16_t>(a | b << 8)
                            : static_cast<std::uint16_t>(a << 8 | b);
}

std::uint32_t File::u32(std::uint64_t at) const noexcept {
    if (at > bytes_.size() || bytes_.size() - at < 4) return 0;
    const std::uint32_t a = u16(at), b = u16(at + 2);
    return bytes_[0] == 'I' ? a | b << 16 : a << 16 | b;
}

bool File::walk(const std::function<void(std::span<const Entry>)>& directory) const {
    if (!has_header()) return true;
    std::vector<Extent> walked;
    std::vector<std::uint32_t> chain;
    for (std::uint32_t offset = u32(4); offset != 0 && walked.size() < kMaxDirectories;) {
        // A chain that comes back to one of its directories never ends.
        if (std::ranges::find(chain, offset) != chain.end()) return false;
        chain.push_back(offset);
        if (!visit(offset, 0, walked, offset, directory)) return false;
    }
    return true;
}

bool File::visit(std::uint32_t offset, int depth, std::vector<Extent>& walked,
                 std::uint32_t& next,
                 const std::function<void(std::span<const Entry>)>& directory) const {
    next = 0;
    if (depth > kMaxDepth || walked.size() >= kMaxDirectories) return true;
    // Named again: walked once.
    const auto again = std::ranges::find(walked, std::uint64_t{offset}, &Extent::begin);
    if (again != walked.end()) {
        next = again->next;
        return true;
    }
    const std::uint64_t first = std::uint64_t{offset} + 2;
    if (first > bytes_.size()) return false;
    const std::uint64_t count = u16(offset);
    const std::uint64_t after = first + 12 * count;
    if (after > bytes_.size()) return false;
    // A directory cut off before its next offset ends its chain.
    const bool has_next = after + 4 <= bytes_.size();
    const Extent extent{offset, has_next ? after + 4 : after, has_next ? u32(after) : 0};
    for (const Extent& w : walked)
        if (extent.begin < w.end && w.begin < extent.end) return false;
    walked.push_back(extent);

    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::uint64_t at = first; at < after; at += 12) {
        Entry e;
        e.tag = u16(at);
        e.type = u16(at + 2);
        e.count = u32(at + 4);
        const std::uint64_t size = type_size(e.type) * e.count;
        e.value = size <= 4 ? at + 8 : u32(at + 8);
        e.value_size = e.value <= bytes_.size() && size <= bytes_.size() - e.value ? size : 0;
        entries.push_back(e);
    }
    directory(entries);
    for (const Entry& e : entries) {
        if (e.tag != kSubIfds && e.tag != kExifIfd) continue;
        if (e.value_size == 0 || type_size(e.type) != 4) continue;
        for (std::uint64_t k = 0; k < e.count && walked.size() < kMaxDirectories; ++k) {
            const std::uint32_t sub = u32(e.value + 4 * k);
            // LibRaw reads a sub-directory alone, without its chain.
            std::uint32_t unfollowed = 0;
            if (sub != 0 && !visit(sub, depth + 1, walked, unfollowed, directory)) return false;
        }
    }
    next = extent.next;
    return true;
}

bool safe_for_libraw(std::span<const std::uint8_t> bytes) {
    const File file(bytes);
    bool safe = true;
    const bool sound = file.walk([&](std::span<const Entry> entries) {
        // LibRaw reads the dimensions as two 16-bit values wherever their
        // type puts them, and takes a 36-entry pattern as X-Trans only once
        // they have said 6 × 6.
        bool six_by_six = false;
        for (const Entry& e : entries) {
            if (e.tag == kCfaRepeatPatternDim)
                six_by_six =
                    e.value_size >= 4 && file.u16(e.value) == 6 && file.u16(e.value + 2) == 6;
            if (e.count == 36 &&
                (e.tag == kKodakCfaPattern || (e.tag == kCfaPattern && !six_by_six)))
                safe = false;
        }
    });
    return sound && safe;
}

}  // namespace orvan::adapter::tiff_walk
