/*
 * The code runs compute shaders on OpenGL 4.3 without a window, through EGL. Context::open takes
 * the display shared by the process, creates a context and leaves it current on the calling
 * thread; from then on GL calls act on whichever context is current, so another thread needs
 * release here and bind there first. A pass sets a program and its numbered bindings, then
 * dispatches. Results come back through copy_rows into a read buffer, then finish, then read. GL
 * reports errors through flags, which errors() collects and turns into a GpuError.
 */
#include "edit/gpu/context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <fmt/format.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "support/check.h"

namespace orvan::gpu {

namespace {

// GL states no largest buffer; 2 GiB is what its signed 32-bit sizes and
// offsets address in every driver, so larger read-backs are refused up
// front instead of failing inside the driver.
constexpr std::uint64_t kBufferLimit = std::uint64_t{1} << 31;

// The EGL display is one per process, opened with the first context and
// kept: eglTerminate would end every context on it, and reopening it for
// each full-size render would reload the driver.
struct DisplayShare {
    // Held while display is tested and opened, so two threads opening their first contexts at once
    // don't both set up a display.
    std::mutex lock;
    // EGL_NO_DISPLAY means not opened yet. A failed attempt leaves it that way, and the next
    // Context::open tries again.
    EGLDisplay display = EGL_NO_DISPLAY;
};

DisplayShare& display_share() {
    // A local static is built on first use, and the language makes that first use safe to race
    // between threads.
    static DisplayShare share;
    return share;
}

std::string egl_error_text(EGLint e) { return fmt::format("EGL error 0x{:04x}", e); }

// Tries Mesa's surfaceless platform first and then the EGL devices in the order they are listed.
// The first display that initialises is used; if none does, the error carries the reason of the
// last failed initialisation.
std::expected<EGLDisplay, GpuError> open_display() {
    // Asking without a display returns the client extensions, which tell which platforms can be
    // tried. An EGL without that query returns null, and the empty list then skips both platforms.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const std::string_view extensions = client ? client : "";
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return std::unexpected(GpuError::no_adapter("EGL has no platform displays"));
    std::string last = "no EGL platform without a window system";
    auto try_display = [&](EGLDisplay d) -> bool {
        // No display came back, so there is nothing to initialise, and the reason in last stays as
        // it was.
        if (d == EGL_NO_DISPLAY) return false;
        EGLint major = 0, minor = 0;
        if (eglInitialize(d, &major, &minor) != EGL_TRUE) {
            last = egl_error_text(eglGetError());
            return false;
        }
        return true;
    };
    if (extensions.find("EGL_MESA_platform_surfaceless") != std::string_view::npos) {
        EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (try_display(d)) return d;
    }
    if (extensions.find("EGL_EXT_platform_device") != std::string_view::npos) {
        auto query_devices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        // At most 16 devices are asked for; EGL writes the number it filled in to count, which
        // bounds the loop below.
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (query_devices && query_devices(16, devices, &count) == EGL_TRUE) {
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay d = get_platform_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (try_display(d)) return d;
            }
        }
    }
    return std::unexpected(GpuError::no_adapter(last));
}

// Gives the sized format for a texture's storage. bind_image passes the same value, so the image
// unit and the storage agree.
GLenum internal_format(Format f) {
    switch (f) {
        case Format::rgba32f: return GL_RGBA32F;
        case Format::r32f: return GL_R32F;
        case Format::r32ui: return GL_R32UI;
    }
    return GL_RGBA32F;
}

// Describes the texels on the CPU side of a transfer. An integer texture needs GL_RED_INTEGER,
// since GL refuses to move integer texels as plain GL_RED. A value outside the enum leaves both
// arguments alone, so callers set them beforehand.
void pixel_format(Format f, GLenum& format, GLenum& type) {
    switch (f) {
        case Format::rgba32f: format = GL_RGBA, type = GL_FLOAT; return;
        case Format::r32f: format = GL_RED, type = GL_FLOAT; return;
        case Format::r32ui: format = GL_RED_INTEGER, type = GL_UNSIGNED_INT; return;
    }
}

const char* gl_error_name(GLenum e) {
    switch (e) {
        case GL_INVALID_ENUM: return "invalid enum";
        case GL_INVALID_VALUE: return "invalid value";
        case GL_INVALID_OPERATION: return "invalid operation";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "invalid framebuffer operation";
        case GL_OUT_OF_MEMORY: return "out of memory";
        case GL_CONTEXT_LOST: return "context lost";
        default: return "unknown error";
    }
}

// The length is passed along because a string_view need not end in a zero. GL raises an error for
// a label beyond its length limit, and the errors() call that follows in each creating function
// then reports the creation as failed.
void label_object(GLenum kind, GLuint name, std::string_view label) {
    glObjectLabel(kind, name, static_cast<GLsizei>(label.size()), label.data());
}

}  // namespace

std::size_t texel_bytes(Format f) { return f == Format::rgba32f ? 16 : 4; }

// Names belong to a context, and deletion acts on the current one. The context that made the
// object therefore has to be current on this thread when it is released.
void release_name(NameKind kind, unsigned name) {
    switch (kind) {
        case NameKind::texture: glDeleteTextures(1, &name); return;
        case NameKind::buffer: glDeleteBuffers(1, &name); return;
        case NameKind::program: glDeleteProgram(name); return;
    }
}

std::expected<std::unique_ptr<Context>, GpuError> Context::open() {
    DisplayShare& share = display_share();
    std::unique_ptr<Context> c(new Context());
    {
        // The lock covers only the shared display. Creating the context happens after it, so a
        // slow driver doesn't hold up other threads longer than needed.
        std::lock_guard guard(share.lock);
        if (share.display == EGL_NO_DISPLAY) {
            auto d = open_display();
            if (!d) return std::unexpected(d.error());
            share.display = *d;
        }
        c->display_ = share.display;
    }
    // The API choice is kept per thread and starts as OpenGL ES, so it must be set before
    // eglCreateContext for the attributes below to ask for desktop OpenGL.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        return std::unexpected(GpuError::no_device("EGL offers no desktop OpenGL"));
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No config is given because the context draws to no surface; compute passes write to textures
    // and buffers instead.
    EGLContext context = eglCreateContext(c->display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return std::unexpected(GpuError::no_device(
            fmt::format("no OpenGL 4.3 core context ({})", egl_error_text(eglGetError()))));
    // Stored at once, so that on a later failure in this function the destructor finds the context
    // and destroys it.
    c->context_ = context;
    if (eglMakeCurrent(c->display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE)
        return std::unexpected(GpuError::no_device(
            fmt::format("the context cannot be made current ({})", egl_error_text(eglGetError()))));
    // glGetString returns null on an error, and a std::string must not be built from null.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    c->adapter_name_ = renderer ? renderer : "unknown";
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    // The query leaves 0 if it fails. The clamp keeps a negative value from turning into a huge
    // unsigned limit.
    c->limits_ = {static_cast<std::uint32_t>(std::max(max_texture, 0)), kBufferLimit};
    // The passes need 14 texture units (the edit pass), 8 image units, an
    // 8208-byte uniform block (the spots) and 1544 bytes of workgroup memory
    // (the display pass's counters).
    GLint units = 0, images = 0, block = 0, shared = 0;
    glGetIntegerv(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_COMPUTE_IMAGE_UNIFORMS, &images);
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &block);
    glGetIntegerv(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE, &shared);
    // The check comes before a program is built, so a small GPU is turned down with its numbers in
    // the message and not by a later failure in one of the passes.
    if (units < 14 || images < 8 || block < 8208 || shared < 1544)
        return std::unexpected(GpuError::no_device(fmt::format(
            "{} is too small ({} texture units, {} images, {}-byte uniform blocks, {} bytes of "
            "workgroup memory)",
            c->adapter_name_, units, images, block, shared)));
    // Empties the error flags left by the queries above, so the first real step isn't blamed for
    // them. The error is wrapped again as no_device because the context was never handed out.
    if (auto e = c->errors("opening the GPU"); !e)
        return std::unexpected(GpuError::no_device(e.error().text));
    return c;
}

Context::~Context() {
    // Opening can fail before a context exists, and then there is nothing to undo.
    if (!context_) return;
    // EGL only marks a context for deletion while it is current, so it is detached first and its
    // resources can go right away. The display stays open for other contexts.
    if (eglGetCurrentContext() == context_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
}

std::expected<void, GpuError> Context::bind() const {
    // Changing contexts can force a flush in the driver, so a thread that already holds this one
    // returns early.
    if (eglGetCurrentContext() == context_) return {};
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE) return {};
    // eglGetError resets the code as it returns it, so it is read once and kept. EGL_BAD_ACCESS is
    // what EGL reports when the context is current on a different thread.
    const EGLint e = eglGetError();
    return std::unexpected(GpuError::failed(
        e == EGL_BAD_ACCESS ? std::string("the GPU context is in use on another thread")
                            : fmt::format("the GPU context cannot be made current ({})", egl_error_text(e))));
}

// Detaches whatever context is current on this thread, even one that belongs to another Context;
// release does so only for its own.
void Context::clear_current() const {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void Context::release() const {
    if (eglGetCurrentContext() == context_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Reports the first error since the last call, under the name of the step passed in.
std::expected<void, GpuError> Context::errors(std::string_view what) {
    GLenum first = GL_NO_ERROR;
    // GL may hold several flags and each glGetError clears one, so the loop runs until none is
    // left. A flag left behind would be reported against some later, unrelated step.
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
        if (first == GL_NO_ERROR) first = e;
    if (first == GL_NO_ERROR) return {};
    return std::unexpected(GpuError::failed(fmt::format("{} ({})", what, gl_error_name(first))));
}

// Compiles and links one compute shader. A failure is returned as no_device with the driver's log
// in the text, so callers can treat it as a GPU that can't be used.
std::expected<Program, GpuError> Context::program(std::string_view label, std::string_view text) {
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const GLchar* source = text.data();
    // With an explicit length the text needs no terminating zero, which a string_view doesn't
    // promise.
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    auto log_of = [](GLuint object, bool is_shader) {
        // The log length includes the terminating zero and is 0 if there is no log. At least one
        // byte is allocated, so data() points to a valid, terminated buffer, and the string is
        // then cut at the first zero.
        GLint size = 0;
        if (is_shader) glGetShaderiv(object, GL_INFO_LOG_LENGTH, &size);
        else glGetProgramiv(object, GL_INFO_LOG_LENGTH, &size);
        std::string log(static_cast<std::size_t>(std::max(size, 1)), '\0');
        if (is_shader) glGetShaderInfoLog(object, size, nullptr, log.data());
        else glGetProgramInfoLog(object, size, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
        return log;
    };
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log is read before the shader is deleted, because it goes with it.
        std::string log = log_of(shader, true);
        glDeleteShader(shader);
        return std::unexpected(
            GpuError::no_device(fmt::format("the program {} did not compile: {}", label, log)));
    }
    Program p;
    *p.name_.out() = glCreateProgram();
    p.label_ = std::string(label);
    glAttachShader(p.name(), shader);
    glLinkProgram(p.name());
    // A linked program keeps its own executable. Detaching first lets the delete take effect now;
    // a shader still attached would only be marked and live as long as the program.
    glDetachShader(p.name(), shader);
    glDeleteShader(shader);
    glGetProgramiv(p.name(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
        return std::unexpected(GpuError::no_device(
            fmt::format("the program {} did not link: {}", label, log_of(p.name(), false))));
    label_object(GL_PROGRAM, p.name(), label);
    if (auto e = errors(fmt::format("building the program {}", label)); !e)
        return std::unexpected(GpuError::no_device(e.error().text));
    return p;
}

// Lists what a linked program expects to have bound: uniform blocks, then storage blocks, then
// samplers and images, each with its name, kind and binding number. Blocks also carry their size
// in bytes; the others have 0. Resources the linker dropped as unused don't appear.
std::vector<Resource> Context::resources(const Program& p) const {
    std::vector<Resource> out;
    auto name_of = [&](GLenum interface, GLuint index) {
        // The length is asked for first and counts the terminating zero, which the resize to
        // strlen removes again.
        GLint length = 0;
        const GLenum prop = GL_NAME_LENGTH;
        glGetProgramResourceiv(p.name(), interface, index, 1, &prop, 1, nullptr, &length);
        std::string name(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramResourceName(p.name(), interface, index, length, nullptr, name.data());
        name.resize(std::strlen(name.c_str()));
        return name;
    };
    for (const auto& [interface, kind] : {std::pair{GL_UNIFORM_BLOCK, Binding::uniform},
                                         std::pair{GL_SHADER_STORAGE_BLOCK, Binding::storage}}) {
        GLint count = 0;
        glGetProgramInterfaceiv(p.name(), interface, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i) {
            // The answers arrive in the order of props, so values[0] is the binding and values[1]
            // the size.
            const GLenum props[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
            GLint values[2] = {};
            glGetProgramResourceiv(p.name(), interface, static_cast<GLuint>(i), 2, props, 2, nullptr,
                                   values);
            out.push_back({name_of(interface, static_cast<GLuint>(i)), kind, values[0],
                           static_cast<std::size_t>(values[1])});
        }
    }
    GLint count = 0;
    glGetProgramInterfaceiv(p.name(), GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
        // In values these become 0 for the type, 1 for the block index and 2 for the location.
        const GLenum props[] = {GL_TYPE, GL_BLOCK_INDEX, GL_LOCATION};
        GLint values[3] = {};
        glGetProgramResourceiv(p.name(), GL_UNIFORM, static_cast<GLuint>(i), 3, props, 3, nullptr,
                               values);
        if (values[1] != -1) continue;  // a block member
        Binding kind;
        switch (values[0]) {
            case GL_SAMPLER_2D: kind = Binding::texture; break;
            case GL_SAMPLER_3D: kind = Binding::texture3; break;
            case GL_IMAGE_2D: kind = Binding::image; break;
            case GL_UNSIGNED_INT_IMAGE_2D: kind = Binding::uimage; break;
            // This continue belongs to the for loop and not the switch: uniforms of other types,
            // such as plain numbers, are left out of the list.
            default: continue;
        }
        GLint unit = -1;
        // The value of a sampler or image uniform is its unit number, as set by the shader's
        // binding layout. If the query fails, unit stays −1.
        glGetUniformiv(p.name(), values[2], &unit);
        out.push_back({name_of(GL_UNIFORM, static_cast<GLuint>(i)), kind, unit, 0});
    }
    return out;
}

// Gives the byte offset of each active member of a uniform block, as the driver laid it out, so a
// caller can compare it with a CPU-side struct. An unknown or unused block gives an empty list.
std::vector<MemberOffset> Context::block_offsets(const Program& p, std::string_view block) const {
    std::vector<MemberOffset> out;
    // GL expects a zero-terminated name here, hence the copy.
    const std::string block_name(block);
    const GLuint index = glGetProgramResourceIndex(p.name(), GL_UNIFORM_BLOCK, block_name.c_str());
    if (index == GL_INVALID_INDEX) return out;
    GLint count = 0;
    glGetProgramInterfaceiv(p.name(), GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLenum props[] = {GL_BLOCK_INDEX, GL_OFFSET, GL_ARRAY_SIZE, GL_ARRAY_STRIDE,
                                GL_NAME_LENGTH};
        GLint values[5] = {};
        glGetProgramResourceiv(p.name(), GL_UNIFORM, static_cast<GLuint>(i), 5, props, 5, nullptr,
                               values);
        // The interface lists the uniforms of the whole program, so those of other blocks, and
        // those in no block with index −1, are skipped.
        if (values[0] != static_cast<GLint>(index)) continue;
        std::string name(static_cast<std::size_t>(std::max(values[4], 1)), '\0');
        glGetProgramResourceName(p.name(), GL_UNIFORM, static_cast<GLuint>(i), values[4], nullptr,
                                 name.data());
        name.resize(std::strlen(name.c_str()));
        const auto offset = static_cast<std::size_t>(values[1]);
        // GL lists an array of a basic type once, as name[0] with a count and a stride. It is
        // spelled out here: offset 32, stride 16 and 3 elements become [0] at 32, [1] at 48 and
        // [2] at 64. An array of one element keeps its single entry.
        if (values[2] > 1 && name.ends_with("[0]")) {
            const std::string stem = name.substr(0, name.size() - 3);
            for (GLint k = 0; k < values[2]; ++k)
                out.push_back({fmt::format("{}[{}]", stem, k),
                               offset + static_cast<std::size_t>(k * values[3])});
        } else {
            out.push_back({name, offset});
        }
    }
    return out;
}

// Reads the local size declared in the shader, in invocations per group. Callers need it to turn a
// size in pixels into the group counts that dispatch takes.
std::array<int, 3> Context::workgroup_size(const Program& p) const {
    GLint size[3] = {};
    glGetProgramiv(p.name(), GL_COMPUTE_WORK_GROUP_SIZE, size);
    return {size[0], size[1], size[2]};
}

namespace {

// Works on the texture bound to target, so it must follow the bind. The filters matter even for
// plain loads: GL's default filters are linear, and an integer texture such as r32ui counts as
// incomplete under them.
void set_texture_state(GLenum target) {
    // Loads only: no filtering and a complete one-level texture.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
}

}  // namespace

std::expected<Texture, GpuError> Context::texture(std::string_view label, std::uint32_t width,
                                                  std::uint32_t height, Format format) {
    // The storage has one level and a fixed size, and its contents are undefined until a write or
    // a pass fills it. A side of 0 or beyond the GPU's limit raises a GL error, which comes back
    // as the failure below.
    Texture t;
    glGenTextures(1, t.name_.out());
    // A generated name becomes a texture only when first bound, so this has to come before the
    // storage and label calls.
    glBindTexture(GL_TEXTURE_2D, t.name());
    glTexStorage2D(GL_TEXTURE_2D, 1, internal_format(format), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height));
    set_texture_state(GL_TEXTURE_2D);
    label_object(GL_TEXTURE, t.name(), label);
    t.width_ = width, t.height_ = height, t.format_ = format, t.label_ = std::string(label);
    if (auto e = errors(fmt::format("making the texture \"{}\" of {}×{}", label, width, height)); !e)
        return std::unexpected(e.error());
    return t;
}

std::expected<Texture, GpuError> Context::texture3(std::string_view label, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t depth) {
    // The storage is RGBA32F and format_ isn't set here. write() goes by t.format(), so the
    // default in Texture has to stay rgba32f for the sizes to agree.
    Texture t;
    glGenTextures(1, t.name_.out());
    glBindTexture(GL_TEXTURE_3D, t.name());
    glTexStorage3D(GL_TEXTURE_3D, 1, GL_RGBA32F, static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), static_cast<GLsizei>(depth));
    set_texture_state(GL_TEXTURE_3D);
    label_object(GL_TEXTURE, t.name(), label);
    t.width_ = width, t.height_ = height, t.depth_ = depth, t.label_ = std::string(label);
    if (auto e = errors(fmt::format("making the texture \"{}\"", label)); !e)
        return std::unexpected(e.error());
    return t;
}

std::expected<void, GpuError> Context::write(const Texture& t, std::span<const std::byte> texels) {
    const std::size_t depth = t.three_d() ? t.depth() : 1;
    // GL gets only a pointer and would read past a span that is too short. The product is taken in
    // std::size_t; a 300 × 200 r32f texture needs exactly 240000 bytes.
    check(texels.size() == std::size_t{t.width()} * t.height() * depth * texel_bytes(t.format()),
          "texture data must fill the texture");
    GLenum format = GL_RGBA, type = GL_FLOAT;
    pixel_format(t.format(), format, type);
    // Unpack settings persist in the context, so they are set on each write to mean tightly packed
    // rows. Texels are 4 or 16 bytes, so an alignment of 4 adds no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    if (t.three_d()) {
        glBindTexture(GL_TEXTURE_3D, t.name());
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, static_cast<GLsizei>(t.width()),
                        static_cast<GLsizei>(t.height()), static_cast<GLsizei>(t.depth()), format,
                        type, texels.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, t.name());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(t.width()),
                        static_cast<GLsizei>(t.height()), format, type, texels.data());
    }
    return errors(fmt::format("writing the texture \"{}\"", t.label()));
}

// Allocates without filling; the contents are undefined until written or cleared. The target
// matters only for this bind, as GL lets a buffer be bound to other targets later, and usage is a
// hint to the driver.
std::expected<Buffer, GpuError> Context::buffer(std::string_view label, std::size_t size,
                                                unsigned target, unsigned usage) {
    Buffer b;
    glGenBuffers(1, b.name_.out());
    glBindBuffer(target, b.name());
    glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, usage);
    // Unbinding matters most for the pixel pack target: a buffer left there would make a later
    // texture read-back go into it.
    glBindBuffer(target, 0);
    label_object(GL_BUFFER, b.name(), label);
    b.size_ = size, b.label_ = std::string(label);
    if (auto e = errors(fmt::format("making the buffer \"{}\" of {} bytes", label, size)); !e)
        return std::unexpected(e.error());
    return b;
}

std::expected<Buffer, GpuError> Context::uniform_buffer(std::string_view label, std::size_t size) {
    return buffer(label, size, GL_UNIFORM_BUFFER, GL_DYNAMIC_DRAW);
}
std::expected<Buffer, GpuError> Context::storage_buffer(std::string_view label, std::size_t size) {
    // The hint suits data that shaders both write and read, without the CPU touching it each time.
    return buffer(label, size, GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_COPY);
}
std::expected<Buffer, GpuError> Context::read_buffer(std::string_view label, std::size_t size) {
    // Made for copy_rows, which fills it on the GPU, and read, which maps it afterwards.
    return buffer(label, size, GL_PIXEL_PACK_BUFFER, GL_STREAM_READ);
}

// Replaces the start of the buffer and keeps the bytes after the span as they were.
std::expected<void, GpuError> Context::write(const Buffer& b, std::span<const std::byte> bytes) {
    check(bytes.size() <= b.size(), "a buffer write must fit the buffer");
    // The copy target serves just for transfers, so the uniform and storage bindings of a pass
    // stay in place.
    glBindBuffer(GL_COPY_WRITE_BUFFER, b.name());
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return errors(fmt::format("writing the buffer \"{}\"", b.label()));
}

// Fills the whole buffer with zeros on the GPU. It is written as 32-bit words, so the size has to
// be a multiple of 4. Errors aren't collected here; they surface at the next errors() call, at the
// latest in finish.
void Context::clear(const Buffer& b) {
    const GLuint zero = 0;
    glBindBuffer(GL_COPY_WRITE_BUFFER, b.name());
    glClearBufferData(GL_COPY_WRITE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// Copies from the start of one buffer to the start of the other, as many bytes as the smaller one
// holds. The CPU doesn't wait, and errors show up later, as with clear.
void Context::copy(const Buffer& from, const Buffer& to) {
    glBindBuffer(GL_COPY_READ_BUFFER, from.name());
    glBindBuffer(GL_COPY_WRITE_BUFFER, to.name());
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                        static_cast<GLsizeiptr>(std::min(from.size(), to.size())));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void Context::use(const Program& p) { glUseProgram(p.name()); }

// binding is the number the shader declares, the one resources() reports for the block. It stays
// in force for later dispatches until replaced.
void Context::bind_uniform(int binding, const Buffer& b) {
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), b.name());
}
void Context::bind_storage(int binding, const Buffer& b) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(binding), b.name());
}
void Context::bind_texture(int binding, const Texture& t) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(binding));
    glBindTexture(t.three_d() ? GL_TEXTURE_3D : GL_TEXTURE_2D, t.name());
    // Going back to unit 0 means that texture, write and copy_rows bind there too and replace what
    // a pass had on unit 0. Bind a pass's inputs after such calls, just before the dispatch.
    glActiveTexture(GL_TEXTURE0);
}
// Shaders may only write through this binding; to read a texture, bind it with bind_texture. It
// selects level 0 and, for a 3D texture, just the first layer.
void Context::bind_image(int binding, const Texture& t) {
    glBindImageTexture(static_cast<GLuint>(binding), t.name(), 0, GL_FALSE, 0, GL_WRITE_ONLY,
                       internal_format(t.format()));
}

// x and y count workgroups and not pixels, so callers round up: with groups 8 wide, 300 pixels
// take 38. The program and bindings set last are the ones used.
void Context::dispatch(std::uint32_t x, std::uint32_t y) {
    glDispatchCompute(x, y, 1);
    // Every later pass, copy or read-back sees this pass's writes.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// Queues a copy of a 2D texture into a buffer and returns without waiting; the bytes are there
// once finish has succeeded. Rows may be padded: a 300-wide r32f texture has 1200-byte rows, and
// row_bytes of 1280 leaves 80 unused bytes after each.
void Context::copy_rows(const Texture& t, const Buffer& to, std::size_t row_bytes) {
    check(row_bytes % texel_bytes(t.format()) == 0 &&
              row_bytes >= std::size_t{t.width()} * texel_bytes(t.format()) &&
              row_bytes * t.height() <= to.size(),
          "read-back rows must hold the texture");
    GLenum format = GL_RGBA, type = GL_FLOAT;
    pixel_format(t.format(), format, type);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, to.name());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL counts the row length in texels, which is why row_bytes has to be a multiple of the texel
    // size. 1280 bytes of r32f become 320.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(row_bytes / texel_bytes(t.format())));
    glBindTexture(GL_TEXTURE_2D, t.name());
    // While a pack buffer is bound, the last argument is an offset into it, so nullptr means its
    // first byte and not a missing destination.
    glGetTexImage(GL_TEXTURE_2D, 0, format, type, nullptr);
    // Both settings would otherwise carry over and shift the rows of a later read-back or send it
    // into this buffer.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// Copies on the GPU between two 2D textures. It goes by name, so the texture units keep their
// bindings.
void Context::copy_texture(const Texture& from, const Texture& to) {
    check(from.width() == to.width() && from.height() == to.height() && from.format() == to.format(),
          "a texture copy needs equal textures");
    glCopyImageSubData(from.name(), GL_TEXTURE_2D, 0, 0, 0, 0, to.name(), GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(from.width()), static_cast<GLsizei>(from.height()), 1);
}

std::expected<void, GpuError> Context::finish() {
    // The fence is signalled once the commands issued before it are done. The wait below also
    // flushes, because a fence still sitting in the client's queue might never be signalled.
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) return std::unexpected(GpuError::read_back("the GPU gave no fence"));
    // A minute covers any render llvmpipe finishes; past it the driver hangs.
    const GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 60'000'000'000ull);
    // The result is already in waited, so deleting here covers the success path and both failures.
    glDeleteSync(fence);
    if (waited == GL_TIMEOUT_EXPIRED)
        return std::unexpected(GpuError::read_back("the GPU did not finish within a minute"));
    if (waited == GL_WAIT_FAILED)
        return std::unexpected(GpuError::read_back("waiting for the GPU failed"));
    // This is where errors from calls that don't check for themselves come out, such as clear,
    // copy, dispatch and copy_rows. They are wrapped again as read_back, the kind used for the
    // other failures here.
    if (auto e = errors("the submitted work"); !e)
        return std::unexpected(GpuError::read_back(e.error().text));
    return {};
}

// Lends the buffer's bytes to take, without a copy. The span is valid only during that call, so
// take must copy what it wants to keep, and it has to return normally because the unmapping
// follows it. Call finish first; otherwise the mapping itself may have to wait for the GPU.
std::expected<void, GpuError> Context::read(
    const Buffer& b, const std::function<void(std::span<const std::byte>)>& take) {
    glBindBuffer(GL_COPY_READ_BUFFER, b.name());
    const void* mapped =
        glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(b.size()), GL_MAP_READ_BIT);
    if (!mapped) {
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        // errors() returns a value when GL holds no flag, so the plain text is used in that case
        // and GL's own reason otherwise.
        auto e = errors(fmt::format("mapping \"{}\"", b.label()));
        return std::unexpected(GpuError::read_back(
            e ? fmt::format("mapping \"{}\" failed", b.label()) : e.error().text));
    }
    take({static_cast<const std::byte*>(mapped), b.size()});
    // GL returns false if the memory was lost while mapped. take has already run by then, so on
    // this error the caller must discard what it received.
    const GLboolean intact = glUnmapBuffer(GL_COPY_READ_BUFFER);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    if (intact != GL_TRUE)
        return std::unexpected(GpuError::read_back(fmt::format("\"{}\" was lost while mapped", b.label())));
    return {};
}

}  // namespace orvan::gpu
