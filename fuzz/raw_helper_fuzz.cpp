// A RAW file in memory as the program reads RAW files: through the RAW
// helper process, decoded, its preview and metadata read. A fault inside
// LibRaw ends the helper and comes back as an error; nothing on the
// program's side may fail.
#include <cstdio>

#include "dng_writer.h"
#include "fuzz/harness.h"
#include "helper_client.h"

namespace {

// A sound DNG must decode on this road before any input counts: were the
// helper to die on everything (an address-space limit set under a
// sanitizer), the harness would only ever test its death.
bool road_decodes() {
    const auto good = orvan::testing::dng_bytes(orvan::testing::bayer_dng(32, 24));
    if (orvan::raw_helper::decode(good)) return true;
    std::fputs("raw_helper_fuzz: the helper does not decode a sound DNG\n", stderr);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool road = road_decodes();
    orvan::fuzz::require(road);
    const auto in = orvan::fuzz::bytes(data, size);
    if (const auto raw = orvan::raw_helper::decode(in))
        orvan::fuzz::require(raw->samples.size() == std::size_t{raw->width} * raw->height *
                                                        raw->layout.samples_per_pixel());
    (void)orvan::raw_helper::preview(in);
    (void)orvan::raw_helper::metadata(in);
    return 0;
}
