#pragma once
// Internal invariants. A broken one is a programming error (or damaged data
// compiled into the program), never a user error: it stops the program with
// a plain message.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvan {

[[noreturn]] inline void fail_check(std::string_view message) {
    std::fprintf(stderr, "internal check failed: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    std::abort();
}

inline void check(bool condition, std::string_view message) {
    if (!condition) [[unlikely]]
        fail_check(message);
}

}  // namespace orvan
