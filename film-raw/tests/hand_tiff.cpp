/*
 * Builds little-endian TIFF bytes out of 16-bit writes: longer values and directory entries come
 * down to put16, which grows the buffer. Fields may therefore overlap, and the later write wins.
 */
#include "hand_tiff.h"

namespace orvan::testing {

HandTiff::HandTiff(std::size_t size, std::uint32_t first) : bytes(size, 0) {
    put16(0, 0x4949);
    put16(2, 42);
    put32(4, first);
}

void HandTiff::put16(std::size_t at, std::uint16_t v) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void HandTiff::put32(std::size_t at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

void HandTiff::entry(std::size_t at, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::uint32_t value) {
    put16(at, tag);
    put16(at + 2, type);
    put32(at + 4, count);
    put32(at + 8, value);
}

big::Vector<std::uint8_t> libraw_crash() {
    HandTiff f(256, 280);
    f.put16(256, 6);
    f.entry(258, 0x828E, 1, 36, 0xC6130034);
    f.entry(270, 0x0001, 4, 0x10100, 0);
    // Tag 0x0100 and type 0, read together as one 32-bit value, give 256, the offset of the other
    // directory.
    f.entry(282, 0x0100, 0, 0x3C65A, 1);
    f.put16(294, 0x0015);
    f.put16(296, 0);
    f.put32(298, 0);
    return std::move(f.bytes);
}

}  // namespace orvan::testing
