/*
 * Builds the user's sentence for a load failure: a prefix chosen by the kind, followed by the
 * detail unchanged.
 */
#include "photo/load_error.h"

namespace orvan {

std::string LoadError::text() const {
    switch (kind) {
        case Kind::Io:
            return fmt::format("I/O error: {}", detail);
        case Kind::Decode:
            return fmt::format("image decode error: {}", detail);
        case Kind::UnsupportedExtension:
            return fmt::format("unsupported file extension: {}", detail);
        case Kind::Raw:
            return fmt::format("RAW decode error: {}", detail);
    }
    // Reached when kind holds none of the four enumerators.
    return detail;
}

}  // namespace orvan
