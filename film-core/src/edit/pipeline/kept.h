#pragma once
// What a render session keeps of each stage between renders, with the keys
// of the stages' inputs (internal to the pipeline: session.h is the
// interface). The render driver reads and fills it; without it a render
// keeps nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "edit/analysis/measures.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "edit/pipeline/session.h"
#include "film/halation.h"
#include "film/stock.h"
#include "lens/correction.h"
#include "linear_image.h"
#include "support/big_buffer.h"

namespace orvan {

class Lut3d;
struct Film;

namespace pipeline {

// The inputs of one stage: the settings it (and every stage before it)
// reads, bit for bit, and the values of the rest it reads.
struct Key {
    std::vector<std::uint32_t> bits;
    // The picture's: the lens correction and the local maps on the light.
    std::optional<LensCorrection> lens;
    std::vector<Placed> spots;
    std::optional<std::vector<LocalMaps::Cell>> light;
    std::array<std::uint32_t, 4> map_size{};
    // The layers' (the developed stock) and the pixels' (the given stock).
    std::optional<FilmStock> stock;

    bool operator==(const Key&) const = default;
};

// The key of `stage` (picture … pixels) for a render of the
// session's photo `photo` with the effective settings.
Key key_of(Stage stage, std::uint64_t photo, const EditParams& settings, const FilmStock& given,
           const Film& film, const Lut3d* lut, const LensCorrection& lens, const LocalMaps* locals);

struct Kept {
    std::uint64_t photo = 0;                 // the photo's number in its session
    std::array<std::optional<Key>, 5> keys;  // of picture, presence, maps, layers, pixels
    LinearImage picture;
    // With the presence apart: the photo's air light (its dehaze reads it
    // whenever it is on) and the colours after noise reduction and
    // sharpening.
    Rgb air{1, 1, 1};
    std::optional<big::Vector<Rgb>> sharpened;
    std::optional<halation::HaloMap> halo;
    std::optional<big::Vector<float>> glow, diffusion;
    // The maps' key with the exposure at 0: while it holds, the maps made
    // before the exposure are kept when the others are made again.
    std::optional<Key> unexposed;
    // With the layers spread: the picture with each pixel's light on the
    // film in its place, and the layer densities, its own and around it.
    LinearImage light;
    std::optional<big::Vector<Rgb>> own, layers;
    LinearImage pixels;
    // The photo map, made again only when its own key changes.
    MapReuse maps;
    Stage started = Stage::picture;

    // Everything from `stage` on is to be made again.
    void drop_from(Stage stage) {
        for (auto s = static_cast<std::size_t>(stage); s < keys.size(); ++s) keys[s].reset();
    }
};

// pipeline::apply of a copy of `photo` into `out`, taking from `kept` what
// still holds and leaving there what it made.
void render_kept(const LinearImage& photo, LinearImage& out, const EditParams& params,
                 const Lut3d* lut, const FilmStock* stock, const LensCorrection& lens,
                 const LocalMaps* locals, Kept& kept);

}  // namespace pipeline
}  // namespace orvan
