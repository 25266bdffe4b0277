// A .cube file's text; a table it reads is written and read back the same.
#include "fuzz/harness.h"
#include "interchange/lut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto lut = orvan::Lut3d::parse_cube(orvan::fuzz::text(data, size));
    if (!lut) return 0;
    const auto again = orvan::Lut3d::parse_cube(lut->to_cube());
    orvan::fuzz::require(again.has_value() && again->to_cube() == lut->to_cube());
    return 0;
}
