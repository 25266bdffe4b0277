// A recipe code as pasted, found in a text or in a JPEG's segments.
#include "fuzz/harness.h"
#include "interchange/recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = orvan::fuzz::text(data, size);
    (void)orvan::recipe::decode(text);
    if (const auto code = orvan::recipe::find_in_text(text)) (void)orvan::recipe::decode(*code);
    if (const auto code = orvan::recipe::find_in_jpeg(orvan::fuzz::bytes(data, size)))
        (void)orvan::recipe::decode(*code);
    return 0;
}
