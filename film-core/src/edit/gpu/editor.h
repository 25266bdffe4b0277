#pragma once
// The GPU edit context: one headless OpenGL 4.3 context (edit/gpu/context.h)
// with every compute program, uniform buffer and placeholder texture of the
// GPU edit pipeline, and the state that one photo's renders share: the
// uploaded photo and its measurements, its masks and spots and its lens
// placement. A context belongs to the thread that uses it; several may
// exist at once, each with its own GL context.
//
// Every operation either does what it says or returns a GpuError; after an
// error the caller renders on the CPU instead.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edit/gpu/context.h"
#include "edit/gpu/gpu_error.h"
#include "edit/gpu/records.h"
#include "edit/local/masks.h"
#include "edit/settings/params.h"
#include "edit/stages/tone_ranges.h"
#include "film/stock.h"
#include "interchange/lut.h"
#include "lens/correction.h"
#include "linear_image.h"

namespace orvan::gpu {

// Three channels of 128 bars of the encoded values, then the shares of
// clipped-white and clipped-black pixels.
struct ShownHistogram {
    static constexpr std::size_t BINS = 128;
    std::array<std::array<std::uint32_t, BINS>, 3> bars{};
    float clipped_white = 0;
    float clipped_black = 0;

    bool operator==(const ShownHistogram&) const = default;
};

// What the screen shows: 8-bit sRGB, four bytes a pixel (alpha 255), rows
// top to bottom without padding, and the histogram of the same pixels.
struct ShownImage {
    std::vector<std::uint8_t> pixels;
    ShownHistogram histogram;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Read-back rows are whole multiples of 256 bytes.
inline std::uint64_t padded_row(std::uint64_t row_bytes) {
    return row_bytes % 256 == 0 ? row_bytes : (row_bytes & ~std::uint64_t{255}) + 256;
}

// The copy of at most 512 pixels on its long side that the photo map is
// built from: the CPU's copy for the map (photo_map::shrink of map_size).
LinearImage small_copy(const LinearImage& image);

class GpuEditor {
  public:
    static constexpr std::size_t PROGRAMS = 43;

    // Opens the GPU and builds every program whose shader texts the library
    // holds, each checked against its layout; NoAdapter or NoDevice.
    static std::expected<GpuEditor, GpuError> create();

    GpuEditor(GpuEditor&&) noexcept;
    GpuEditor& operator=(GpuEditor&&) noexcept;
    ~GpuEditor();

    // Gives the context up on the calling thread so that another thread can
    // use it; until then every operation elsewhere fails with `Failed`.
    void release();

    // The adapter's name ("llvmpipe (LLVM 15.0.6, 256 bits)"); the shell
    // shows it as "GPU: {}".
    const std::string& adapter_name() const;
    const Limits& limits() const;
    // Lowers the limits the photos are checked against (never raises them),
    // for a share of a GPU or for testing the limit errors.
    void limit_to(const Limits& limits);

    // The labels of the programs built (entry names, in table order): all
    // of them, since a module whose text is missing fails the opening.
    std::vector<std::string> program_labels() const;

    // Uploads a photo and measures it. TooLarge or OutOfMemory before any
    // work, leaving the previous photo in place; a photo without pixels is
    // refused with NoImage, as nothing could be uploaded from it.
    std::expected<void, GpuError> set_image(const LinearImage& image);
    // The uploaded photo's size and read-back row, none before set_image.
    std::optional<std::array<std::uint64_t, 3>> photo_size() const;
    // The measurements taken by set_image, none before it: the air light
    // (presence::haze_light), Lightroom's air light, the tone measures and
    // the small copy.
    struct Measures {
        Rgb air_light{1, 1, 1};
        Rgb lightroom_air_light{1, 1, 1};
        tone_ranges::ToneMeasures tones;
    };
    const Measures* measures() const;
    const LinearImage* small_image() const;

    // The lens correction of the renders to come; each render builds its
    // lens table from it (LensTable::new_table) and uploads the table only
    // when it changed.
    void set_lens(const LensCorrection& correction);
    // The masks and spots of the renders to come (the maps the CPU prepares
    // for the same render), none for no mask or spot passes. It returns
    // nothing; a failed upload is the next render's error.
    void set_masks(const LocalMaps* maps);

    // Records one render of the photo with the edit (camera-back controls
    // already folded in), its LUT and stock (none: no LUT, the built-in
    // slide): every pass in the CPU pipeline's order, the finished picture
    // in "dst" once the GPU has run them. Nothing waits here; render_image
    // and show add their read-back and wait. NoImage before set_image,
    // after the LUT, early-table and curve uploads.
    std::expected<void, GpuError> render(const EditParams& settings, const Lut3d* lut = nullptr,
                                         const FilmStock* stock = nullptr);
    // Renders the photo and reads the whole result back in linear light.
    std::expected<LinearImage, GpuError> render_image(const EditParams& settings, const Lut3d* lut = nullptr,
                                                      const FilmStock* stock = nullptr);
    // Renders the photo and makes the screen picture with its histogram.
    std::expected<ShownImage, GpuError> show(const EditParams& settings, bool clipping,
                                             const Lut3d* lut = nullptr, const FilmStock* stock = nullptr);

    // How often each table went to the GPU (each goes only on a change),
    // how often a photo map was built, and how many textures the renders
    // made (they are kept while the photo's size stays).
    struct Counts {
        std::size_t lens = 0;
        std::size_t lut = 0;
        std::size_t early = 0;
        std::size_t curves = 0;
        std::size_t print_table = 0;
        std::size_t photo_maps = 0;
        std::size_t textures = 0;
        bool operator==(const Counts&) const = default;
    };
    const Counts& counts() const;

    // The inside (edit/gpu/editor_state.h).
    struct State;

  private:
    explicit GpuEditor(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace orvan::gpu
