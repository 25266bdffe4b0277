/*
 * Renders trial settings on a fresh copy of one picture, lending each call a map keeper that is
 * taken and returned under a lock, so parallel renders never hold the same one.
 */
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

pipeline::MapReuse Renderer::take_maps() const {
    std::lock_guard g(lock_);
    // With no keeper idle, the caller gets a copy of the last one returned, or an empty start
    // before any was.
    if (idle_.empty()) return last_;
    pipeline::MapReuse maps = std::move(idle_.back());
    idle_.pop_back();
    return maps;
}

void Renderer::give_back(pipeline::MapReuse maps) const {
    std::lock_guard g(lock_);
    last_ = maps;
    idle_.push_back(std::move(maps));
}

LinearImage Renderer::render(const EditParams& settings) const {
    if (stop_.stop_requested()) throw Ended{std::string(stopped_text_)};
    LinearImage copy = picture_;
    pipeline::MapReuse maps = take_maps();
    const auto done =
        pipeline::apply(copy, settings, lut_, stock_, LensCorrection{}, nullptr, &maps);
    // Returned before the failure check, so a failed render does not lose its keeper.
    give_back(std::move(maps));
    if (!done) throw Ended{done.error()};
    return copy;
}

std::string not_enough_memory() { return std::string(pipeline::NOT_ENOUGH_MEMORY); }

}  // namespace orvan::trials
