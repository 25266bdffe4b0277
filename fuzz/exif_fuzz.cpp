// An EXIF block as a photo carries it (with or without the "Exif\0\0"
// header, or a whole TIFF directory).
#include "fuzz/harness.h"
#include "photo/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = orvan::fuzz::bytes(data, size);
    (void)orvan::exif::parse(in);
    if (const auto o = orvan::exif::orientation(in)) orvan::fuzz::require(*o >= 1 && *o <= 8);
    return 0;
}
