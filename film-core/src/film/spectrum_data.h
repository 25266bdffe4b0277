#pragma once
// The spectral sensitivity sets delivered with the program, written into the
// build tree by tools/print-tables.

#include <array>

#include "film/measured_print.h"
#include "film/spectrum.h"

namespace orvan::spectrum::data {

// One set per measured stock, in its index order.
extern const std::array<Rows, MEASURED_PRINT_COUNT> SENSITIVITY_SETS;

}  // namespace orvan::spectrum::data
