// Writes the data film-core embeds: the 61 measured print tables in storage
// order (one binary file) and the 19 spectral sensitivity sets (a C++
// source). Both are derived from models and fitted to the facts known of the
// data; see model.cpp and sensitivities.cpp. The output is the same on every
// run.
//
// usage: print-tables TABLES.bin SENSITIVITIES.cpp

#include <cstddef>
#include <cstdio>
#include <span>

#include "model.h"
#include "sensitivities.h"
#include "support/atomic_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: print-tables TABLES.bin SENSITIVITIES.cpp\n");
        return 2;
    }
    const print_tables::Built tables = print_tables::build_print_tables();
    if (!tables.error.empty()) {
        std::fprintf(stderr, "print-tables: %s\n", tables.error.c_str());
        return 1;
    }
    const print_tables::Source sets = print_tables::build_sensitivities();
    if (!sets.error.empty()) {
        std::fprintf(stderr, "print-tables: %s\n", sets.error.c_str());
        return 1;
    }
    const auto bytes = std::as_bytes(std::span(tables.bytes));
    for (auto result : {orvan::files::write_atomic(argv[1], bytes),
                        orvan::files::write_atomic(argv[2], sets.text)})
        if (!result) {
            std::fprintf(stderr, "print-tables: %s\n", result.error().c_str());
            return 1;
        }
    return 0;
}
