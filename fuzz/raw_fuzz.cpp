// A RAW file in memory through the RAW reader and LibRaw inside this
// process: opened, its metadata and preview read, its picture decoded. It
// meets LibRaw's own faults as crashes; the program runs LibRaw in its
// helper (raw_helper_fuzz.cpp), where they are errors.
#include <algorithm>

#include "fuzz/harness.h"
#include "raw_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = orvan::big::uninitialised<std::uint8_t>(size);
    std::copy(data, data + size, bytes.begin());
    auto file = orvan::RawFile::open(std::move(bytes));
    if (!file) return 0;
    (void)file->metadata();
    const std::uint8_t orientation = file->orientation();
    orvan::fuzz::require(orientation >= 1 && orientation <= 8);
    (void)file->preview_jpeg();
    if (const auto raw = file->decode())
        orvan::fuzz::require(raw->samples.size() == std::size_t{raw->width} * raw->height *
                                                        raw->layout.samples_per_pixel());
    return 0;
}
