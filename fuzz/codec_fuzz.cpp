// A photo file of one format in memory (ORVAN_FUZZ_FORMAT: Jpeg, Png, Tiff
// or Webp; one harness per format): decoded as it is and to linear light,
// its EXIF block taken out.
#include "fuzz/harness.h"
#include "photo/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr auto format = orvan::codecs::Format::ORVAN_FUZZ_FORMAT;
    const auto in = orvan::fuzz::bytes(data, size);
    for (const bool linear : {false, true}) {
        const auto decoded = orvan::codecs::decode(in, format, linear);
        if (decoded)
            orvan::fuzz::require(decoded->image.pixels.size() ==
                                 std::size_t{4} * decoded->image.width * decoded->image.height);
    }
    (void)orvan::codecs::exif_block(in, format);
    return 0;
}
