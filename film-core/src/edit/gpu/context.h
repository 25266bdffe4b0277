#pragma once
// One headless OpenGL 4.3 core context over EGL (Mesa's surfaceless
// platform, else the first EGL device that opens), owned by one thread at a
// time, and the few GL objects the GPU edit context is made of. Nothing here
// reports success that the driver did not confirm: every compile, link and
// allocation is checked, and GL errors come back as GpuError.
//
// GL types stay out of this header; names are plain unsigned integers.

#include <array>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/gpu/gpu_error.h"

namespace orvan::gpu {

// What the device can hold, as set_image checks photos against.
struct Limits {
    std::uint32_t max_texture_2d = 0;    // largest side of a 2-D texture, pixels
    std::uint64_t max_buffer_size = 0;   // largest buffer, bytes

    bool operator==(const Limits&) const = default;
};

// Texel formats the passes use.
enum class Format : std::uint8_t {
    rgba32f,  // four floats
    r32f,     // one float
    r32ui,    // one word: the display pass's packed 8-bit RGBA
};

std::size_t texel_bytes(Format f);

class Context;

// A GL object name, released with its owner (the context must be current).
enum class NameKind : std::uint8_t { texture, buffer, program };
void release_name(NameKind kind, unsigned name);

template <NameKind K>
class Name {
  public:
    Name() = default;
    Name(Name&& o) noexcept : value_(std::exchange(o.value_, 0)) {}
    Name& operator=(Name&& o) noexcept {
        if (this != &o) {
            reset();
            value_ = std::exchange(o.value_, 0);
        }
        return *this;
    }
    ~Name() { reset(); }
    void reset() {
        if (value_) release_name(K, value_);
        value_ = 0;
    }
    unsigned get() const { return value_; }
    unsigned* out() { return &value_; }

  private:
    unsigned value_ = 0;
};

class Texture {
  public:
    unsigned name() const { return name_.get(); }
    bool three_d() const { return depth_ > 0; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t depth() const { return depth_; }
    Format format() const { return format_; }
    const std::string& label() const { return label_; }
    explicit operator bool() const { return name() != 0; }

  private:
    friend class Context;
    Name<NameKind::texture> name_;
    std::uint32_t width_ = 0, height_ = 0, depth_ = 0;
    Format format_ = Format::rgba32f;
    std::string label_;
};

class Buffer {
  public:
    unsigned name() const { return name_.get(); }
    std::size_t size() const { return size_; }
    const std::string& label() const { return label_; }
    explicit operator bool() const { return name() != 0; }

  private:
    friend class Context;
    Name<NameKind::buffer> name_;
    std::size_t size_ = 0;
    std::string label_;
};

// What one program reads and writes, as GL introspection reports it.
enum class Binding : std::uint8_t {
    uniform,   // U: uniform block
    storage,   // S: shader storage block
    texture,   // T: 2-D float texture
    texture3,  // T3: 3-D float texture
    image,     // W: write-only 2-D float image
    uimage,    // W: write-only 2-D word image (packed 8-bit RGBA)
};

struct Resource {
    std::string name;
    Binding kind;
    int binding;
    std::size_t size = 0;  // blocks: the data size in bytes

    bool operator==(const Resource&) const = default;
};

struct MemberOffset {
    std::string name;  // as GL names it: "Frame.size", "spots[0].centre", ...
    std::size_t offset;
};

class Program {
  public:
    unsigned name() const { return name_.get(); }
    const std::string& label() const { return label_; }
    explicit operator bool() const { return name() != 0; }

  private:
    friend class Context;
    Name<NameKind::program> name_;
    std::string label_;
};

class Context {
  public:
    // Opens the display and a 4.3 core context and makes it current on the
    // calling thread. NoAdapter without a display, NoDevice without a context
    // of that version.
    static std::expected<std::unique_ptr<Context>, GpuError> open();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Makes the context current on the calling thread (a no-op when it is).
    // `Failed` while it is current on another thread: GL calls without a
    // current context do nothing, and must not pass for work done.
    std::expected<void, GpuError> bind() const;
    // Gives the context up on the calling thread, so that another thread
    // can take it.
    void release() const;
    // Leaves the calling thread without a current context, so that GL calls
    // on it touch no context at all.
    void clear_current() const;

    const std::string& adapter_name() const { return adapter_name_; }
    const Limits& limits() const { return limits_; }

    // Builds one compute program from its whole text; NoDevice with the
    // compiler's or linker's log when it does not build.
    std::expected<Program, GpuError> program(std::string_view label, std::string_view text);
    // The program's uniform and storage blocks, textures and images.
    std::vector<Resource> resources(const Program& p) const;
    // The offsets of the members of one uniform block, arrays' elements
    // listed one by one.
    std::vector<MemberOffset> block_offsets(const Program& p, std::string_view block) const;
    // The workgroup size the program declares.
    std::array<int, 3> workgroup_size(const Program& p) const;

    std::expected<Texture, GpuError> texture(std::string_view label, std::uint32_t width,
                                             std::uint32_t height, Format format);
    std::expected<Texture, GpuError> texture3(std::string_view label, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t depth);
    // Writes the whole texture from tightly packed texels.
    std::expected<void, GpuError> write(const Texture& t, std::span<const std::byte> texels);

    std::expected<Buffer, GpuError> uniform_buffer(std::string_view label, std::size_t size);
    std::expected<Buffer, GpuError> storage_buffer(std::string_view label, std::size_t size);
    std::expected<Buffer, GpuError> read_buffer(std::string_view label, std::size_t size);
    std::expected<void, GpuError> write(const Buffer& b, std::span<const std::byte> bytes);
    void clear(const Buffer& b);
    void copy(const Buffer& from, const Buffer& to);

    // Binding of one pass's inputs and outputs, then the dispatch with the
    // barrier that makes its writes visible to every later read.
    void use(const Program& p);
    void bind_uniform(int binding, const Buffer& b);
    void bind_storage(int binding, const Buffer& b);
    void bind_texture(int binding, const Texture& t);
    void bind_image(int binding, const Texture& t);
    void dispatch(std::uint32_t x, std::uint32_t y);

    // Copies a texture's texels into a read buffer, rows `row_bytes` apart.
    void copy_rows(const Texture& t, const Buffer& to, std::size_t row_bytes);
    // Makes the copy above land, as WebGPU's texture-to-texture copy.
    void copy_texture(const Texture& from, const Texture& to);

    // Waits for every command so far; ReadBack when the wait fails.
    std::expected<void, GpuError> finish();
    // Hands the mapped bytes of a read buffer (after finish) to `take`;
    // ReadBack when mapping fails.
    std::expected<void, GpuError> read(const Buffer& b,
                                       const std::function<void(std::span<const std::byte>)>& take);

    // Any error the driver raised since the last call, as `Failed` naming
    // `what`; OUT_OF_MEMORY and the context's loss included.
    std::expected<void, GpuError> errors(std::string_view what);

  private:
    Context() = default;
    std::expected<Buffer, GpuError> buffer(std::string_view label, std::size_t size, unsigned target,
                                           unsigned usage);
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string adapter_name_;
    Limits limits_;
};

}  // namespace orvan::gpu
