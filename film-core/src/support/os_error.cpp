/*
 * Formats what std::strerror returns for the code, followed by the number.
 */
#include "support/os_error.h"

#include <fmt/format.h>

#include <cstring>

namespace orvan::files {

std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

}  // namespace orvan::files
