#pragma once
// Why a GPU operation failed. Every failure reaches the caller as one of
// these (nothing is reported as success that was not), and the caller then
// renders on the CPU instead. The text is what the user sees after the
// caller's own prefix.

#include <cstdint>
#include <string>

namespace orvan::gpu {

struct GpuError {
    enum class Kind : std::uint8_t {
        NoAdapter,    // no usable GPU: "no GPU adapter: {}"
        NoDevice,     // the GPU would not open, or is too small, or a program did not build
        NoImage,      // a render before set_image
        TooLarge,     // a side beyond the texture limit
        OutOfMemory,  // the read-back buffer beyond the buffer limit
        ReadBack,     // waiting for or mapping a result failed
        Failed,       // the driver refused an operation (out of memory, lost context)
    };

    Kind kind = Kind::Failed;
    std::string text;          // the driver's words (NoAdapter, NoDevice, ReadBack, Failed)
    std::uint32_t width = 0;   // TooLarge
    std::uint32_t height = 0;  // TooLarge
    std::uint32_t limit = 0;   // TooLarge: pixels
    std::uint64_t needed = 0;  // OutOfMemory: bytes
    std::uint64_t maximum = 0; // OutOfMemory: bytes

    static GpuError no_adapter(std::string text) { return {Kind::NoAdapter, std::move(text)}; }
    static GpuError no_device(std::string text) { return {Kind::NoDevice, std::move(text)}; }
    static GpuError no_image() { return {Kind::NoImage, {}}; }
    static GpuError too_large(std::uint32_t w, std::uint32_t h, std::uint32_t limit) {
        return {Kind::TooLarge, {}, w, h, limit};
    }
    static GpuError out_of_memory(std::uint64_t needed, std::uint64_t maximum) {
        return {Kind::OutOfMemory, {}, 0, 0, 0, needed, maximum};
    }
    static GpuError read_back(std::string text) { return {Kind::ReadBack, std::move(text)}; }
    static GpuError failed(std::string text) { return {Kind::Failed, std::move(text)}; }

    // The user's text: "no GPU adapter: {}", "{}×{} is larger than this
    // GPU's {}px texture limit", "the image needs {} MB, more than this
    // GPU's {} MB buffer limit" (whole mebibytes, rounded down), ...
    std::string message() const;

    bool operator==(const GpuError&) const = default;
};

}  // namespace orvan::gpu
