#pragma once
// A bounds-checked walk over the TIFF directories of a file held in memory,
// so that the adapter can look at a file's structure before LibRaw parses
// it, and refuse the few shapes LibRaw is known to mishandle.
//
// The walk starts at a TIFF header at the start of the file (little- or
// big-endian, with the magic numbers of TIFF and of the TIFF-shaped RAW
// files), follows the chain of directories from the first one and every
// sub-directory an entry names (SubIFDs, the Exif directory), each read
// alone as LibRaw reads them (their next-directory offsets are not
// followed). Every offset is checked against the file; a directory named
// again by an entry is skipped; the walk gives up after kMaxDirectories
// directories or at a nesting depth of kMaxDepth. Nothing is read outside
// the bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace orvan::adapter::tiff_walk {

inline constexpr std::size_t kMaxDirectories = 256;
inline constexpr int kMaxDepth = 8;

// One directory entry as the file has it. `value` is the position in the
// file of its value bytes (inside the entry when they fit in four bytes),
// `value_size` how many of them the type and count take; a value that does
// not lie inside the file has value_size 0.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t value = 0;
    std::uint64_t value_size = 0;
};

class File {
  public:
    explicit File(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // False when the file does not begin with a TIFF-shaped header.
    bool has_header() const noexcept;

    // Calls `directory` with the entries of every directory found, in the
    // order of the file; each call sees one directory's entries in order.
    // False, and the walk stops there, when the structure is damaged: a
    // directory whose entries run past the end of the file, a chain that
    // comes back to a directory already walked, or two directories that
    // overlap.
    bool walk(const std::function<void(std::span<const Entry>)>& directory) const;

    // The 16-bit value at `at` in the file's byte order; 0 beyond the end.
    std::uint16_t u16(std::uint64_t at) const noexcept;
    std::uint32_t u32(std::uint64_t at) const noexcept;

  private:
    // Where a walked directory lies (its count, entries and, when the file
    // holds it, next-directory offset) and the offset it names as next.
    struct Extent {
        std::uint64_t begin = 0, end = 0;
        std::uint32_t next = 0;
    };

    // Walks the directory at `offset` and the sub-directories its entries
    // name; `next` gets the directory it names as next (0 for none).
    bool visit(std::uint32_t offset, int depth, std::vector<Extent>& walked, std::uint32_t& next,
               const std::function<void(std::span<const Entry>)>& directory) const;

    std::span<const std::uint8_t> bytes_;
};

// Whether LibRaw may be given the file: false for damaged directories (as
// `File::walk` finds them; LibRaw's parser follows them into reads far
// outside its buffer) and for a directory whose 36-entry CFAPattern (or
// Kodak's pattern tag) is not declared 6 × 6 by a CFARepeatPatternDim entry
// before it (LibRaw's parser then writes past its own object). Files that
// are not TIFF-shaped pass.
bool safe_for_libraw(std::span<const std::uint8_t> bytes);

}  // namespace orvan::adapter::tiff_walk
