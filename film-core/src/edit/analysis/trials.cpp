#include "edit/analysis/trials.h"

#include "edit/pipeline/render.h"
#include "lens/correction.h"

namespace orvan::trials {

Renderer::Renderer(const LinearImage& picture, const Lut3d* lut, const FilmStock* stock,
                   std::stop_token stop, std::string_view stopped_text)
    : picture_(picture),
      lut_(lut),
      stock_(stock),
      stop_(std::move(stop)),
      stopped_text_(stopped_text) {}

LinearImage Renderer::render(const EditParams& settings) const {
    if (stop_.stop_requested()) throw Ended{std::string(stopped_text_)};
    LinearImage copy = picture_;
    const auto done =
        pipeline::apply(copy, settings, lut_, stock_, LensCorrection{}, nullptr, &reuse_);
    if (!done) throw Ended{done.error()};
    return copy;
}

std::string not_enough_memory() { return std::string(pipeline::NOT_ENOUGH_MEMORY); }

}  // namespace orvan::trials
