#pragma once
// The spectral sensitivity sets of the measured stocks.

#include <string>

namespace print_tables {

// The C++ source that defines the 19 sets, or the first stated fact the
// shapes failed to meet.
struct Source {
    std::string text;
    std::string error;  // empty when every fact holds
};
Source build_sensitivities();

}  // namespace print_tables
