#pragma once
// The print model behind the stored measured print tables.

#include <cstdint>
#include <string>
#include <vector>

namespace print_tables {

// All 61 tables in storage order, or the first stated fact the model
// failed to meet.
struct Built {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when every fact holds
};
Built build_print_tables();

}  // namespace print_tables
