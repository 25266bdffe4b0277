/*
 * Turns a GpuError into its one-line user text, reading just the fields that belong to its kind.
 */
#include "edit/gpu/gpu_error.h"

#include <fmt/format.h>

namespace orvan::gpu {

std::string GpuError::message() const {
    switch (kind) {
        case Kind::NoAdapter: return fmt::format("no GPU adapter: {}", text);
        case Kind::NoDevice: return fmt::format("could not open the GPU: {}", text);
        case Kind::NoImage: return "no image uploaded (call set_image first)";
        case Kind::TooLarge:
            return fmt::format("{}\u00d7{} is larger than this GPU's {}px texture limit", width,
                               height, limit);
        // Shifting right by 20 divides by 1048576, so 300000000 bytes read as 286 MB.
        case Kind::OutOfMemory:
            return fmt::format("the image needs {} MB, more than this GPU's {} MB buffer limit",
                               needed >> 20, maximum >> 20);
        case Kind::ReadBack: return fmt::format("could not read the result back: {}", text);
        case Kind::Failed: return fmt::format("the GPU failed: {}", text);
    }
    // Reached only if kind holds a value outside the enum, since each named case returns.
    return "the GPU failed";
}

}  // namespace orvan::gpu
