/*
 * Turns a photo into an edited picture with GL compute programs and copies the result back to main
 * memory. create() opens the context and makes what does not depend on a photo: programs, uniform
 * buffers, histogram buffers and one-texel placeholders. set_image() checks, measures and uploads
 * a photo, while set_lens() and set_masks() keep further inputs, all in the shared State.
 * render(), render_image() and show() then bind the context and call State::record; the last two
 * also copy its result into a buffer, wait for the GPU and unpack the rows. The context belongs to
 * one thread at a time, so release() has to run on the old thread before another can use the
 * editor.
 */
#include "edit/gpu/editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "edit/detail/presence.h"
#include "edit/gpu/editor_state.h"
#include "edit/gpu/programs.h"
#include "edit/pipeline/render.h"
#include "parallel.h"
#include "support/check.h"

namespace orvan::gpu {

namespace {

// The bars fill indices 0 to 383, so the two clipping counts sit at 384 and 385, where show()
// reads them. At 4 bytes a count, the storage buffer and its read-back buffer take 1544 bytes
// each.
constexpr std::size_t kCounts = 386;  // 3 × 128 bars, clipped white, clipped black

// The fixed uniform buffers of the context, each one value per render.
struct BufferSpec {
    // Not unique: "box tone" and "layer spread" each stand twice in the table, and each entry
    // still gets a buffer of its own.
    const char* label;
    std::size_t size;
};
// create() appends one buffer per entry in this order, so an entry's position here is also its
// index in State::uniforms.
constexpr BufferSpec kUniforms[] = {
    {"params", sizeof(EditParams)},
    {"frame", sizeof(GpuFrame)},
    {"film", sizeof(GpuFilm)},
    {"detail", 3056},
    {"box chroma", 16},
    {"box luma", 16},
    {"box clarity", 16},
    {"box texture", 16},
    {"box dehaze", 16},
    {"box tone", 16},
    {"box tone", 16},
    {"lens", sizeof(GpuLens)},
    {"blur", 16},
    {"diffusion blur", 16},
    {"scan sharpness blur", 16},
    {"scan mist blur", 16},
    {"halo", 1184},
    {"layer spread", 2320},
    {"layer spread", 2320},
    {"film softness", 2320},
    {"scan", 16},
    {"masks", sizeof(GpuLocal)},
    {"spots", sizeof(GpuSpots)},
    {"display options", sizeof(DisplayOptions)},
};

// Copies `height` rows of `row` bytes, `padded` bytes apart, into `out`.
void strip_rows(std::span<const std::byte> padded_rows, std::size_t row, std::size_t padded,
                std::size_t height, void* out) {
    // The last row may come without its padding: with rows of 1200 bytes set 1280 apart and a
    // height of 3, 2 × 1280 + 1200 = 3760 bytes are enough. The height must be at least 1, since
    // height - 1 would wrap around at 0; set_image() refuses photos without rows.
    check(padded_rows.size() >= padded * (height - 1) + row, "read-back rows must cover the picture");
    auto* to = static_cast<std::byte*>(out);
    for (std::size_t y = 0; y < height; ++y) std::memcpy(to + y * row, padded_rows.data() + y * padded, row);
}

}  // namespace

LinearImage small_copy(const LinearImage& image) {
    // The map size is raised to at least one cell a side, so that a side that comes out as 0 still
    // leaves a picture to shrink into.
    const auto [w, h] = photo_map::map_size(image.width, image.height);
    return photo_map::shrink(image, std::max(w, 1u), std::max(h, 1u));
}

namespace {

// Binds the context, records the render and hands it to `finish`, the
// read-back of render_image or show.
template <class T, class Finish>
std::expected<T, GpuError> rendered(GpuEditor::State& s, const EditParams& settings, const Lut3d* lut,
                                    const FilmStock* stock, Finish&& finish) {
    try {
        // Binding comes first because record issues GL calls, which do nothing without a current
        // context. The photo is dereferenced only once record has succeeded.
        if (auto e = s.context->bind(); !e) return std::unexpected(e.error());
        if (auto e = s.record(settings, lut, stock); !e) return std::unexpected(e.error());
        return finish(*s.context, *s.photo);
    } catch (const std::bad_alloc&) {
        // Running out of main memory is reported as a read-back error here, whereas render(),
        // which reads nothing back, reports it as failed.
        return std::unexpected(GpuError::read_back("out of memory"));
    }
}

}  // namespace

GpuEditor::GpuEditor(std::unique_ptr<State> state) : s_(std::move(state)) {}
// A moved-from editor holds no State. The destructor tests for that, but the other methods do not,
// so such an editor may only be destroyed or assigned to.
GpuEditor::GpuEditor(GpuEditor&&) noexcept = default;
GpuEditor& GpuEditor::operator=(GpuEditor&&) noexcept = default;
GpuEditor::~GpuEditor() {
    // The GL objects go with the context current on this thread.
    // When it is current on another thread, this thread must not delete
    // names in whatever context it has: it is left with none, and GL frees
    // the objects with the context.
    if (s_ && !s_->context->bind()) s_->context->clear_current();
}

// Call this on the thread that last used the editor. The next set_image(), set_masks() or render
// on another thread then binds the context there by itself.
void GpuEditor::release() { s_->context->release(); }

std::expected<GpuEditor, GpuError> GpuEditor::create() {
    try {
        auto context = Context::open();
        if (!context) return std::unexpected(context.error());
        auto s = std::make_unique<State>();
        s->context = std::move(*context);
        Context& gl = *s->context;
        s->limits = gl.limits();
        const auto table = pipelines();
        // A module's text is fetched once and serves each table entry that names the module.
        // Programs are stored at the entry's index i, so their order follows pipelines() and not
        // modules().
        for (const auto& module : modules()) {
            const auto text = module_text(module);
            if (!text) return std::unexpected(GpuError::no_device(text.error()));
            for (std::size_t i = 0; i < table.size(); ++i) {
                if (table[i].module != module.label) continue;
                auto p = build_pipeline(gl, table[i], *text);
                if (!p) return std::unexpected(p.error());
                s->programs[i] = std::move(*p);
            }
        }
        for (const auto& spec : kUniforms) {
            auto b = gl.uniform_buffer(spec.label, spec.size);
            // Rewrapped so that a buffer or texture that cannot be made during creation reads as a
            // missing device, keeping only the driver's text.
            if (!b) return std::unexpected(GpuError::no_device(b.error().text));
            s->uniforms.push_back(std::move(*b));
        }
        auto counts = gl.storage_buffer("histogram counts", kCounts * 4);
        auto readback = gl.read_buffer("histogram readback", kCounts * 4);
        // A single row of TABLE_SIZE texels. Only its storage is made here; no texels are written
        // to it in this function.
        auto lens_table = gl.texture("lens table", LensTable::TABLE_SIZE, 1, Format::rgba32f);
        auto dummy_storage = gl.texture("dummy storage", 1, 1, Format::rgba32f);
        auto lut = gl.texture3("lut", 1, 1, 1);
        auto dummy_glow = gl.texture("dummy glow", 1, 1, Format::r32f);
        auto dummy_curves = gl.texture("dummy curves", 1, 1, Format::rgba32f);
        for (auto* b : {&counts, &readback})
            if (!*b) return std::unexpected(GpuError::no_device(b->error().text));
        for (auto* t : {&lens_table, &dummy_storage, &lut, &dummy_glow, &dummy_curves})
            if (!*t) return std::unexpected(GpuError::no_device(t->error().text));
        s->counts = std::move(*counts);
        s->counts_readback = std::move(*readback);
        s->lens_table = std::move(*lens_table);
        s->dummy_storage = std::move(*dummy_storage);
        s->lut = std::move(*lut);
        s->dummy_glow = std::move(*dummy_glow);
        s->dummy_curves = std::move(*dummy_curves);
        // Placeholders hold zeros, as WebGPU's new textures do.
        const float zero[4] = {0, 0, 0, 0};
        const auto z = std::as_bytes(std::span(zero));
        // These hold one texel of four floats, so all 16 zero bytes are written. The glow
        // placeholder below has a single float per texel and takes just the first 4.
        for (auto* t : {&s->dummy_storage, &s->lut, &s->dummy_curves})
            if (auto e = gl.write(*t, z); !e) return std::unexpected(GpuError::no_device(e.error().text));
        if (auto e = gl.write(s->dummy_glow, z.first(4)); !e)
            return std::unexpected(GpuError::no_device(e.error().text));
        return GpuEditor(std::move(s));
    } catch (const std::bad_alloc&) {
        return std::unexpected(GpuError::no_device("out of memory"));
    }
}

const std::string& GpuEditor::adapter_name() const { return s_->context->adapter_name(); }
const Limits& GpuEditor::limits() const { return s_->limits; }

// Limits can only go down: each is the smaller of the current and the given value, so a larger one
// changes nothing. set_image() tests against them, so a photo that is already loaded stays.
void GpuEditor::limit_to(const Limits& limits) {
    s_->limits.max_texture_2d = std::min(s_->limits.max_texture_2d, limits.max_texture_2d);
    s_->limits.max_buffer_size = std::min(s_->limits.max_buffer_size, limits.max_buffer_size);
}

std::vector<std::string> GpuEditor::program_labels() const {
    std::vector<std::string> out;
    // Table entries whose program was not built have no GL name and are left out.
    for (const auto& p : s_->programs)
        if (p) out.push_back(p.label());
    return out;
}

// Width and height are in pixels, but the third value is in bytes: the padded length of one row in
// the read-back buffer.
std::optional<std::array<std::uint64_t, 3>> GpuEditor::photo_size() const {
    if (!s_->photo) return std::nullopt;
    return std::array<std::uint64_t, 3>{s_->photo->width, s_->photo->height, s_->photo->padded_row};
}

// Null until set_image() has succeeded once. The pointer leads into the current photo, so the next
// set_image() changes what it shows; copy the values to keep them.
const GpuEditor::Measures* GpuEditor::measures() const {
    return s_->photo ? &s_->photo->measures : nullptr;
}

const LinearImage* GpuEditor::small_image() const { return s_->photo ? &s_->photo->small : nullptr; }

const GpuEditor::Counts& GpuEditor::counts() const { return s_->counted; }

std::expected<void, GpuError> GpuEditor::State::need(Texture& t, std::string_view label, std::uint32_t w,
                                                     std::uint32_t h, Format format) {
    // An existing texture is taken as it is, without comparing size or format, so the caller has
    // to empty it before asking for another size. Only textures really made here are added to the
    // count.
    if (t) return {};
    auto made = context->texture(label, w, h, format);
    if (!made) return std::unexpected(made.error());
    t = std::move(*made);
    ++counted.textures;
    return {};
}

// The size checks run before any state is touched, so a refused photo leaves the previous one
// loaded and ready to render.
std::expected<void, GpuError> GpuEditor::set_image(const LinearImage& image) {
    State& s = *s_;
    // A photo without pixels would upload a texel from an empty buffer.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t{image.width} * image.height * 4)
        return std::unexpected(GpuError::no_image());
    const std::uint32_t w = image.width, h = image.height;
    if (w > s.limits.max_texture_2d || h > s.limits.max_texture_2d)
        return std::unexpected(GpuError::too_large(w, h, s.limits.max_texture_2d));
    // Computed in 64 bits because 32 would overflow: 20000 × 20000 pixels at 16 bytes come to 6.4
    // billion bytes even before padding. The limit applies because the read-back buffer holds the
    // whole padded picture.
    const std::uint64_t row = padded_row(std::uint64_t{w} * 16);
    const std::uint64_t needed = std::uint64_t{h} * row;
    if (needed > s.limits.max_buffer_size)
        return std::unexpected(GpuError::out_of_memory(needed, s.limits.max_buffer_size));
    try {
        Context& gl = *s.context;
        if (auto e = gl.bind(); !e) return e;
        // Pixels that are not finite count as 0, as the CPU render takes
        // them, so that none spreads through the maps.
        std::optional<LinearImage> cleaned;
        // Counts the pixels with a non-finite red, green or blue; the fourth value is not tested.
        // Counting first means that the full copy below is made only when at least one pixel needs
        // it.
        const double bad = parallel::sum(image.pixel_count(), [&](std::size_t i) {
            const float* p = &image.pixels[4 * i];
            return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) ? 0.0 : 1.0;
        });
        if (bad > 0) {
            cleaned = image;
            pipeline::clean_non_finite(*cleaned);
        }
        const LinearImage& clean = cleaned ? *cleaned : image;
        // Measured on the cleaned pixels at full size, and before any upload, so running out of
        // memory here leaves the current photo unchanged.
        Measures measures;
        measures.air_light = presence::haze_light(clean);
        measures.lightroom_air_light = presence::lightroom_haze_light(clean);
        measures.tones = tone_ranges::measure(clean);
        LinearImage small = small_copy(clean);
        const auto pixels = bytes_of_vector(clean.pixels);
        // A photo of the same size keeps its textures and read-back buffers, and only the source
        // texels are written again. The measures and the small copy are replaced after the upload
        // succeeds.
        if (s.photo && s.photo->width == w && s.photo->height == h) {
            if (auto e = gl.write(s.photo->src, pixels); !e) return e;
            s.photo->measures = measures;
            s.photo->small = std::move(small);
            // A new photo: its map is made again when a render needs it.
            s.photo->map.reset();
            s.photo->map_key.reset();
            s.photo->map_sent = {};
            return {};
        }
        // For another size everything is built in a local Photo and moved into place at the end.
        // An early return releases the new objects and keeps the old photo, at the price of
        // holding both on the GPU for a while.
        State::Photo photo;
        photo.width = w, photo.height = h, photo.padded_row = row;
        auto src = gl.texture("src", w, h, Format::rgba32f);
        if (!src) return std::unexpected(src.error());
        if (auto e = gl.write(*src, pixels); !e) return e;
        auto dst = gl.texture("dst", w, h, Format::rgba32f);
        auto glow_a = gl.texture("glow a", w, h, Format::r32f);
        auto glow_b = gl.texture("glow b", w, h, Format::r32f);
        auto readback = gl.read_buffer("readback", static_cast<std::size_t>(needed));
        for (auto* t : {&dst, &glow_a, &glow_b})
            if (!*t) return std::unexpected(t->error());
        if (!readback) return std::unexpected(readback.error());
        photo.src = std::move(*src), photo.dst = std::move(*dst);
        photo.glow_a = std::move(*glow_a), photo.glow_b = std::move(*glow_b);
        photo.readback = std::move(*readback);
        photo.measures = measures;
        photo.small = std::move(small);
        // Replacing the whole Photo also drops the display texture and its read-back buffer, which
        // show() makes again at the new size.
        s.photo = std::move(photo);
        return {};
    } catch (const std::bad_alloc&) {
        return std::unexpected(GpuError::failed("out of memory measuring the photo"));
    }
}

void GpuEditor::set_lens(const LensCorrection& correction) { s_->lens = correction; }

namespace {

// The placed spots as the spots uniform holds them.
std::vector<GpuSpot> gpu_spots(std::span<const Placed> placed) {
    std::vector<GpuSpot> out;
    out.reserve(std::min(placed.size(), GpuSpots::MAX_SPOTS));
    // Spots past MAX_SPOTS are dropped from the end, since the uniform block has room for no more.
    for (const auto& p : placed.first(std::min(placed.size(), GpuSpots::MAX_SPOTS)))
        out.push_back({p.centre.x, p.centre.y, p.origin.x, p.origin.y, p.radius, p.feather, p.opacity,
                       p.heal});
    return out;
}

}  // namespace

// Returns nothing: errors are kept in masks_error, which each call clears first. When binding
// fails, the masks of the previous call stay in place.
void GpuEditor::set_masks(const LocalMaps* maps) {
    State& s = *s_;
    s.masks_error.reset();
    if (auto e = s.context->bind(); !e) {
        s.masks_error = e.error();
        return;
    }
    if (!maps) {
        s.masks.reset();
        return;
    }
    Context& gl = *s.context;
    State::Masks next;
    // The old masks are taken over so that their textures can be reused when the map size has not
    // changed.
    if (s.masks) next = std::move(*s.masks);
    s.masks.reset();
    if (!maps->spots.empty()) {
        const GpuSpots record = GpuSpots::of(gpu_spots(maps->spots));
        if (auto e = gl.write(s.uniform("spots"), bytes_of(record)); !e) s.masks_error = e.error();
        next.spot_count = record.count;
    } else {
        // The buffer keeps its old records; a count of 0 turns the pass off.
        next.spot_count = 0;
    }
    // fill writes into an existing texture without looking at its size, so a new map size must
    // empty all three first.
    if (next.map_width != maps->map_width || next.map_height != maps->map_height) {
        next.light = {}, next.print_a = {}, next.print_b = {};
        next.map_width = maps->map_width, next.map_height = maps->map_height;
    }
    const std::size_t cells = std::size_t{maps->map_width} * maps->map_height;
    // A map that is not given empties its texture, and one that is given is written into the
    // existing texture or a new one. A failure is noted in masks_error and the remaining maps are
    // still tried, so the last error is the one kept.
    auto fill = [&](Texture& t, const char* label, const std::optional<std::vector<LocalMaps::Cell>>& map) {
        if (!map) {
            t = {};
            return;
        }
        check(cells != 0 && map->size() == cells, "a local map holds map_width × map_height cells");
        if (!t) {
            auto made = gl.texture(label, maps->map_width, maps->map_height, Format::rgba32f);
            if (!made) {
                s.masks_error = made.error();
                return;
            }
            t = std::move(*made);
        }
        if (auto e = gl.write(t, bytes_of_vector(*map)); !e) s.masks_error = e.error();
    };
    fill(next.light, "mask light", maps->light);
    fill(next.print_a, "mask print a", maps->print_a);
    fill(next.print_b, "mask print b", maps->print_b);
    // The two print maps count only as a pair: when one is missing or could not be made, the other
    // is dropped too.
    if (!next.print_a || !next.print_b) next.print_a = {}, next.print_b = {};
    s.masks = std::move(next);
}

std::expected<void, GpuError> GpuEditor::render(const EditParams& settings, const Lut3d* lut,
                                                 const FilmStock* stock) {
    try {
        // Records the passes without waiting for them or reading anything back.
        if (auto e = s_->context->bind(); !e) return e;
        return s_->record(settings, lut, stock);
    } catch (const std::bad_alloc&) {
        return std::unexpected(GpuError::failed("out of memory"));
    }
}

std::expected<LinearImage, GpuError> GpuEditor::render_image(const EditParams& settings, const Lut3d* lut,
                                                           const FilmStock* stock) {
    return rendered<LinearImage>(*s_, settings, lut, stock, [&](Context& gl, State::Photo& photo)
                                                                -> std::expected<LinearImage, GpuError> {
        // The order matters: the copy is queued, finish waits until the GPU has done it, and only
        // then may the buffer be mapped and read.
        gl.copy_rows(photo.dst, photo.readback, photo.padded_row);
        if (auto e = gl.finish(); !e) return std::unexpected(e.error());
        LinearImage out;
        out.width = photo.width, out.height = photo.height;
        out.pixels.resize(std::size_t{photo.width} * photo.height * 4);
        auto read = gl.read(photo.readback, [&](std::span<const std::byte> bytes) {
            // Each pixel is four floats, 16 bytes. The padding between buffer rows is left out, as
            // LinearImage holds its rows without gaps.
            strip_rows(bytes, std::size_t{photo.width} * 16, photo.padded_row, photo.height,
                       out.pixels.data());
        });
        if (!read) return std::unexpected(read.error());
        return out;
    });
}

std::expected<ShownImage, GpuError> GpuEditor::show(const EditParams& settings, bool clipping, const Lut3d* lut,
                                                  const FilmStock* stock) {
    State& s = *s_;
    return rendered<ShownImage>(s, settings, lut, stock, [&](Context& gl, State::Photo& photo)
                                                             -> std::expected<ShownImage, GpuError> {
        // The display texture packs a pixel into one 4-byte word, so its rows need their own
        // padded length instead of the photo's.
        const std::size_t shown_row = padded_row(std::uint64_t{photo.width} * 4);
        // Made on the first show() of a photo size and kept with the photo. Both objects are moved
        // in only after both exist, so a texture that is present implies its buffer.
        if (!photo.shown) {
            auto shown = gl.texture("shown", photo.width, photo.height, Format::r32ui);
            if (!shown) return std::unexpected(shown.error());
            auto readback = gl.read_buffer("shown readback", shown_row * photo.height);
            if (!readback) return std::unexpected(readback.error());
            photo.shown = std::move(*shown);
            photo.shown_readback = std::move(*readback);
        }
        DisplayOptions options;
        options.clipping = clipping ? 1u : 0u;
        if (auto e = gl.write(s.uniform("display options"), bytes_of(options)); !e)
            return std::unexpected(e.error());
        // Cleared before each dispatch, so that counts from an earlier show() do not stay in the
        // buffer.
        gl.clear(s.counts);
        gl.use(s.program("display", "main"));
        // The numbers 0 to 3 are the binding points that the display program declares, so a change
        // on either side needs the same change on the other.
        gl.bind_uniform(0, s.uniform("display options"));
        gl.bind_texture(1, photo.dst);
        gl.bind_image(2, photo.shown);
        gl.bind_storage(3, s.counts);
        gl.dispatch(groups(photo.width, 16), groups(photo.height, 16));
        // Both copies are queued before the single wait below, which then serves the picture and
        // the histogram alike.
        gl.copy_rows(photo.shown, photo.shown_readback, shown_row);
        gl.copy(s.counts, s.counts_readback);
        if (auto e = gl.finish(); !e) return std::unexpected(e.error());
        ShownImage out;
        out.width = photo.width, out.height = photo.height;
        out.pixels.resize(std::size_t{photo.width} * photo.height * 4);
        auto pixels = gl.read(photo.shown_readback, [&](std::span<const std::byte> bytes) {
            strip_rows(bytes, std::size_t{photo.width} * 4, shown_row, photo.height, out.pixels.data());
        });
        if (!pixels) return std::unexpected(pixels.error());
        std::array<std::uint32_t, kCounts> counts{};
        auto histogram = gl.read(s.counts_readback, [&](std::span<const std::byte> bytes) {
            // The smaller of the two sizes is copied, so neither side is overrun, and counts that
            // were not delivered stay 0.
            std::memcpy(counts.data(), bytes.data(), std::min(bytes.size(), sizeof counts));
        });
        if (!histogram) return std::unexpected(histogram.error());
        // The channels lie one after another, so with 128 bins they start at 0, 128 and 256.
        for (std::size_t c = 0; c < 3; ++c)
            std::copy_n(counts.begin() + c * ShownHistogram::BINS, ShownHistogram::BINS,
                        out.histogram.bars[c].begin());
        // The product is taken in 64 bits and kept at 1 or more to rule out a division by zero.
        // The clipped values become shares of the picture: 240,000 of 24,000,000 pixels give 0.01.
        // The bars stay raw counts.
        const float total =
            static_cast<float>(std::max<std::uint64_t>(std::uint64_t{photo.width} * photo.height, 1));
        out.histogram.clipped_white = static_cast<float>(counts[384]) / total;
        out.histogram.clipped_black = static_cast<float>(counts[385]) / total;
        return out;
    });
}

}  // namespace orvan::gpu
