#pragma once
// Trial renders of the searches that solve settings by rendering (Auto, the
// white-balance picker, look matching): copies of one small picture rendered
// with trial settings through the CPU pipeline, with no lens profile and no
// masks or spots, the LUT and stock as the search was given them.
//
// A search is plain code that calls `render` as often as it needs; a render
// that fails (out of memory) or a stop the caller asked for ends the whole
// search at once. Both travel as exceptions inside the analysis modules
// only: `run` turns them into the error text its caller returns.

#include <expected>
#include <mutex>
#include <new>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "edit/analysis/measures.h"
#include "linear_image.h"

namespace orvan {

struct EditParams;
struct FilmStock;
class Lut3d;

namespace trials {

// Why a search ended early.
struct Ended {
    std::string text;
};

class Renderer {
  public:
    // The picture is read, never changed, by every render; it and the LUT
    // and stock must outlive the renderer. A stop requested through `stop`
    // ends the search with `stopped_text` at its next render.
    Renderer(const LinearImage& picture, const Lut3d* lut, const FilmStock* stock,
             std::stop_token stop = {}, std::string_view stopped_text = {});

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // A copy of the picture rendered with the settings. The photo map, which
    // depends only on the picture, the metering and the lens settings, is
    // made once for all the renders that share them. Renders may run on
    // several threads at once: each takes a keeper of the map of its own
    // (a copy of the last one given back, so the map is shared, not made
    // again).
    LinearImage render(const EditParams& settings) const;

    const LinearImage& picture() const { return picture_; }

  private:
    pipeline::MapReuse take_maps() const;
    void give_back(pipeline::MapReuse maps) const;

    const LinearImage& picture_;
    const Lut3d* lut_;
    const FilmStock* stock_;
    std::stop_token stop_;
    std::string_view stopped_text_;
    mutable std::mutex lock_;
    mutable std::vector<pipeline::MapReuse> idle_;  // the keepers no render holds
    mutable pipeline::MapReuse last_;               // the one given back last
};

// The search's result, or the text of what ended it (a failed render, a
// stop, or memory that ran out in the search itself).
template <class Search>
auto run(Search&& search) -> std::expected<std::invoke_result_t<Search&>, std::string>;

}  // namespace trials
}  // namespace orvan

// ---- Implementation ----

namespace orvan::trials {

std::string not_enough_memory();

template <class Search>
auto run(Search&& search) -> std::expected<std::invoke_result_t<Search&>, std::string> {
    try {
        return search();
    } catch (const Ended& ended) {
        return std::unexpected(ended.text);
    } catch (const std::bad_alloc&) {
        return std::unexpected(not_enough_memory());
    }
}

}  // namespace orvan::trials
