#pragma once
// A bounds-checked walk over the TIFF directories of a file held in memory,
// so that the adapter can look at a file's structure before LibRaw parses
// it, and refuse the few shapes LibRaw is known to mishandle.
//
// The walk starts at a TIFF header at the start of the file (little- or
// big-endian, with the magic numbers of TIFF and of the TIFF-shaped RAW
// files), follows the chain of directories from the first one and every
// sub-directory an entry names (SubIFDs, the Exif directory). Every offset
// is checked against the file; a directory is visited once however often it
// is named; the walk gives up after kMaxDirectories directories or at a
// nesting depth of kMaxDepth. Nothing is read outside the bytes.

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
    void walk(const std::function<void(std::span<const Entry>)>& directory) const;

    // The 16-bit value at `at` in the file's byte order; 0 beyond the end.
    std::uint16_t u16(std::uint64_t at) const noexcept;
    std::uint32_t u32(std::uint64_t at) const noexcept;

  private:
    void visit(std::uint32_t offset, int depth, std::vector<std::uint32_t>& visited,
               const std::function<void(std::span<const Entry>)>& directory) const;

    std::span<const std::uint8_t> bytes_;
};

// Whether LibRaw may be given the file: false for a directory whose
// 36-entry CFAPattern (or Kodak's pattern tag) is not declared 6 × 6 by a
// CFARepeatPatternDim entry before it (LibRaw's parser then writes past its
// own object). Files that are not TIFF-shaped pass.
bool safe_for_libraw(std::span<const std::uint8_t> bytes);

}  // namespace orvan::adapter::tiff_walk
