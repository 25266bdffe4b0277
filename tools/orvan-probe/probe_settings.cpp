#include <cstdio>

#include "probe.h"

namespace orvan::probe {

int stock(std::span<const std::string_view>) {
    std::fputs("not built yet\n", stderr);
    return 2;
}
int look(std::span<const std::string_view>) {
    std::fputs("not built yet\n", stderr);
    return 2;
}

}  // namespace orvan::probe
