#pragma once
// A render session: the CPU render of one photo again and again as its edit
// changes (the previews of a slider being dragged), each render starting
// from the first stage the change touches.
//
// A session holds the photo and, from its last render, what each stage made
// with the key of that stage's inputs:
//   picture  the photo after its lens correction, spots, masks on the light,
//            detail stage and film softness; where the detail stage's
//            noise reduction and sharpening read nothing of Dehaze, Texture
//            and Clarity (detail::presence_apart) it ends after them, and
//   presence goes on from their result with those three and film softness;
//   maps     the halo or glow map and the diffusion map;
//   layers   the light on the film and its layer densities, their own and
//            spread (only with the film on and its layers acting on each
//            other);
//   pixels   the per-pixel edit's result, before the masks on the print and
//            the scan.
// A stage whose key holds is taken as it was; the first one whose key
// differs is made again, and every stage after it. The result equals
// pipeline::apply on a copy of the photo bit for bit: the stages are the
// same code, and a key holds every input its stage reads (the settings
// that stage reads, bit for bit, the stock's values, the LUT, the lens
// correction and the local maps). A grain or vignette change thus renders
// the pixels and what follows them only, an exposure change the layers on
// where the maps are made before the exposure (see exposure_gain) and the
// maps on elsewhere, a dehaze change everything (or, with the presence
// apart, the presence on).
//
// One thread renders through a session at a time (the render thread); any
// number of sessions may render at once. What a session keeps is five
// pictures' worth of floats at most; `forget` drops it.

#include <cstdint>
#include <memory>

#include "edit/pipeline/render.h"

namespace orvan {

struct LinearImage;

namespace pipeline {

struct Kept;

// The stages in render order, as a session keeps them.
enum class Stage : std::uint8_t { picture, presence, maps, layers, pixels, output };

class Session {
  public:
    Session();
    ~Session();
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;

    // The photo the renders start from. Everything kept is dropped.
    void set_photo(std::shared_ptr<const LinearImage> photo);
    const std::shared_ptr<const LinearImage>& photo() const;

    // The photo rendered as pipeline::apply renders a copy of it, into
    // `out` (given the photo's size when it has another). Without a photo:
    // an empty picture. On failure (memory) nothing stays kept.
    Rendered render(LinearImage& out, const EditParams& params, const Lut3d* lut,
                    const FilmStock* stock, const LensCorrection& lens, const LocalMaps* locals);

    // The stage the last render started from (picture: everything was made).
    Stage last_start() const;

    // Drops everything kept but the photo.
    void forget();

  private:
    std::shared_ptr<const LinearImage> photo_;
    std::unique_ptr<Kept> kept_;
};

}  // namespace pipeline
}  // namespace orvan
