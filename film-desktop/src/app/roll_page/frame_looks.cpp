// Frames in their own looks: a frame's thumbnail (or its full decode, for
// RAW frames that have one) rendered through its saved edit on the CPU, a
// few a frame, and kept as its texture until its edit changes or the
// caches are cleared.

#include <fmt/format.h>

#include "app/app.h"
#include "app/looks.h"
#include "edit/local/masks.h"
#include "edit/pipeline/render.h"
#include "lens/correction.h"
#include "persist/settings_folder.h"

namespace orvan {

namespace {

constexpr std::size_t TEXTURES_PER_FRAME = 4;

// The picture of a frame through its saved edit: framed, then rendered in
// its look with its masks and spots; framed only when the look does not
// read. Stock and LUT files that do not load are left out.
LinearImage in_its_look(const LinearImage& picture, const PhotoEdit& edit) {
    LinearImage framed =
        Framing::is_identity(edit.framing) ? picture : Framing::apply(edit.framing, picture);
    auto look = looks::look_from_text(edit.look);
    if (!look) return framed;
    const looks::LoadedLook loaded = looks::LoadedLook::resolve(std::move(*look));
    const EditParams params = loaded.camera ? loaded.camera->apply(loaded.params) : loaded.params;
    const auto locals = LocalMaps::new_maps(edit.masks, edit.spots, edit.framing, edit.framing.crop,
                                            picture.width, picture.height);
    const Lut3d* lut = loaded.lut ? loaded.lut->lut.get() : nullptr;
    const FilmStock* stock = loaded.stock ? loaded.stock->stock.get() : nullptr;
    (void)pipeline::apply(framed, params, lut, stock, LensCorrection{},
                          locals ? &*locals : nullptr);
    return framed;
}

}  // namespace

bool App::needs_look_preview(const std::filesystem::path& frame) const {
    return roll_state.thumbnails.contains(frame) && !roll_state.frame_previews.contains(frame);
}

bool App::roll_look_preview() {
    RollState& s = roll_state;
    std::vector<std::filesystem::path> candidates;
    auto consider = [&](const std::filesystem::path& frame) {
        if (candidates.size() >= TEXTURES_PER_FRAME || !needs_look_preview(frame)) return;
        for (const auto& c : candidates)
            if (settings::paths_equal(c, frame)) return;
        candidates.push_back(frame);
    };
    for (const auto& frame : listed_frames()) {
        consider(frame);
        if (candidates.size() >= TEXTURES_PER_FRAME) break;
    }
    if (s.current_frame) consider(*s.current_frame);
    if (!services.textures) return false;
    for (const auto& frame : candidates) {
        const auto edit = frame_edit(frame);
        const auto preview = s.previews.find(frame);
        const LinearImage& picture = preview != s.previews.end() && preview->second
                                         ? *preview->second
                                         : s.thumbnails.at(frame);
        const platform::Picture shown =
            render::to_picture(edit ? in_its_look(picture, *edit) : picture);
        s.frame_previews[frame] =
            services.textures->load(fmt::format("roll {}", settings::path_text(frame)), shown);
    }
    return !candidates.empty();
}

}  // namespace orvan
