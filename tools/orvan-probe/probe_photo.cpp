#include <cstdio>

#include "probe.h"

namespace orvan::probe {

int photo(std::span<const std::string_view>) {
    std::fputs("not built yet\n", stderr);
    return 2;
}

}  // namespace orvan::probe
