#pragma once
// The state inside a GpuEditor, shared by the context's own operations
// (edit/gpu/editor.cpp) and the render's pass graph (edit/gpu/render.cpp).
// Not part of the library's interface.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/analysis/map.h"
#include "edit/analysis/measures.h"
#include "edit/geometry/lens.h"
#include "edit/gpu/editor.h"
#include "edit/gpu/programs.h"
#include "edit/lightroom/profile.h"
#include "film/measured_print.h"
#include "support/check.h"

namespace orvan {
struct DetailPlan;
}

namespace orvan::gpu {

// Work groups of `size` that cover `n` invocations.
inline std::uint32_t groups(std::uint32_t n, std::uint32_t size) { return (n + size - 1) / size; }

struct GpuEditor::State {
    std::unique_ptr<Context> context;  // first: released last
    std::array<Program, PROGRAMS> programs;
    Limits limits;
    std::vector<Buffer> uniforms;
    Buffer counts, counts_readback;
    Texture lens_table, dummy_storage, lut, dummy_glow, dummy_curves;
    Counts counted;

    // What the render keeps between renders, whatever the photo: the LUT
    // (or the profile's RGB table) by its key, the profile's early grid by
    // identity, the measured print table by stock and paper, the curve
    // table by its entries.
    struct LutKey {
        bool profile = false;
        std::uint64_t key = 0;
        bool operator==(const LutKey&) const = default;
    };
    std::optional<LutKey> lut_held;
    Texture lut_texture;
    std::shared_ptr<const profile::Grid> early_held;
    std::uint64_t early_profile = 0;
    Texture early_texture;
    std::optional<std::pair<MeasuredPrint, std::uint8_t>> print_held;
    Texture print_texture;
    std::vector<std::array<float, 4>> curves_held;
    Texture curves;

    using MapKey = pipeline::MapKey;

    struct Photo {
        std::uint32_t width = 0, height = 0;
        std::uint64_t padded_row = 0;
        Texture src, dst, glow_a, glow_b;
        Buffer readback;
        Measures measures;
        LinearImage small;
        // Made by the first render that needs them and kept while the size
        // stays.
        Texture lens_corrected, spots, masks_a, masks_b, shown;
        Buffer shown_readback;
        std::array<Texture, 5> detail;
        std::array<Texture, 2> diffusion;
        std::array<Texture, 3> film_layers;
        std::array<Texture, 2> film_softness;
        std::array<Texture, 2> halo;  // of the cell grid below
        std::uint32_t halo_columns = 0, halo_rows = 0;
        std::array<Texture, 5> scan;
        std::array<Texture, 4> scan_ones;
        // The photo map of the last render that needed one, with its tone,
        // clarity and haze textures, each made when first needed and sent
        // once a map.
        std::shared_ptr<const PhotoMap> map;
        std::optional<MapKey> map_key;
        std::array<Texture, 3> map_textures;
        std::array<bool, 3> map_sent{};
    };
    std::optional<Photo> photo;

    struct Masks {
        std::uint32_t spot_count = 0;
        std::uint32_t map_width = 0, map_height = 0;
        Texture light, print_a, print_b;
    };
    std::optional<Masks> masks;
    // A failure of set_masks, which returns nothing: the next render reports
    // it instead of rendering without the masks.
    std::optional<GpuError> masks_error;

    LensCorrection lens;
    std::optional<std::array<Vec4, LensTable::TABLE_SIZE>> lens_uploaded;

    const Buffer& uniform(std::string_view label, int nth = 0) const {
        for (const auto& b : uniforms)
            if (b.label() == label && nth-- == 0) return b;
        fail_check("a fixed buffer of the context");
    }

    const Program& program(std::string_view module, std::string_view entry) const {
        const auto table = pipelines();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].module == module && table[i].entry == entry) return programs[i];
        fail_check("a program of the context");
    }

    // A texture of `label`, made when missing (and counted).
    std::expected<void, GpuError> need(Texture& t, std::string_view label, std::uint32_t w,
                                       std::uint32_t h, Format format);

    // Records every pass of one render (edit/gpu/render.cpp).
    std::expected<void, GpuError> record(const EditParams& settings, const Lut3d* lut,
                                         const FilmStock* stock);

  private:
    struct Render;
};

}  // namespace orvan::gpu
