// A RAW file in memory as the program reads RAW files: through the RAW
// helper process, decoded, its preview and metadata read. A fault inside
// LibRaw ends the helper and comes back as an error; nothing on the
// program's side may fail.
#include "fuzz/harness.h"
#include "helper_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = orvan::fuzz::bytes(data, size);
    if (const auto raw = orvan::raw_helper::decode(in))
        orvan::fuzz::require(raw->samples.size() == std::size_t{raw->width} * raw->height *
                                                        raw->layout.samples_per_pixel());
    (void)orvan::raw_helper::preview(in);
    (void)orvan::raw_helper::metadata(in);
    return 0;
}
