#pragma once
// Little-endian TIFF files laid out byte by byte, for the damaged
// structures no writer makes.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "support/big_buffer.h"

namespace orvan::testing {

struct HandTiff {
    // `size` zero bytes after a header that names the first directory at
    // `first`.
    HandTiff(std::size_t size, std::uint32_t first);
    // A little-endian file to bend.
    explicit HandTiff(big::Vector<std::uint8_t> file) : bytes(std::move(file)) {}

    // Writes at `at`, growing the file when it is shorter.
    void put16(std::size_t at, std::uint16_t v);
    void put32(std::size_t at, std::uint32_t v);
    // One 12-byte directory entry.
    void entry(std::size_t at, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
               std::uint32_t value);

    big::Vector<std::uint8_t> bytes;
};

// A file the RAW fuzz harness found, shrunk: LibRaw's parser follows it into
// a wild read inside its open. The first directory (at 280) has no entries
// and names the second (at 256) as the next; that one claims six entries,
// the file ending inside the fourth: a CFA pattern whose 36 bytes lie far
// outside the file, 65792 LONG values at 0, an entry of no known type. The
// two directories overlap: the first one's count is the last two bytes of
// the second entry's value, its next-directory offset the third entry's tag
// and type.
big::Vector<std::uint8_t> libraw_crash();

}  // namespace orvan::testing
