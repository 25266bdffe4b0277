// A look file's text; a look it reads is written and read back the same.
#include "edit/settings/look.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto look = orvan::Look::from_toml(orvan::fuzz::text(data, size));
    if (!look) return 0;
    const auto text = look->to_toml();
    orvan::fuzz::require(text.has_value());
    const auto again = orvan::Look::from_toml(*text);
    orvan::fuzz::require(again.has_value() && again->to_toml() == text);
    return 0;
}
