#pragma once
// The one text of a failed system call.

#include <string>

namespace orvan::files {

// "{} (os error {})": the system's message for `code` (an errno value) and
// the number itself.
std::string os_error(int code);

}  // namespace orvan::files
