// What choosing a cell of a strip or sheet, a look of a list or a star does:
// the pick applied to the open photo's edit, a look starred or unstarred,
// a preset file loaded as the current look.

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/strips.h"
#include "persist/folders.h"
#include "persist/settings_folder.h"

namespace orvan {

void App::apply_pick(const strip::Pick& pick) {
    using P = strip::Pick;
    std::visit(
        [&](const auto& choice) {
            using T = std::decay_t<decltype(choice)>;
            if constexpr (std::is_same_v<T, P::Camera>) {
                camera_controls = choice.controls;
            } else if constexpr (std::is_same_v<T, P::Settings>) {
                settings = choice.settings;
            } else if constexpr (std::is_same_v<T, P::Candidate>) {
                settings = choice.settings;
            } else if constexpr (std::is_same_v<T, P::Stock>) {
                if (choice.path) {
                    use_stock(*choice.path);
                } else if (choice.name == "builtin") {
                    use_stock(std::nullopt);
                } else if (auto path = folders::existing_copy(folders::entry("stocks"),
                                                              choice.name.ends_with(".toml")
                                                                  ? choice.name
                                                                  : choice.name + ".toml")) {
                    use_stock(*path);
                } else {
                    status = fmt::format("Could not load stock {}: {}", choice.name, path.error());
                }
            } else if constexpr (std::is_same_v<T, P::Preset>) {
                load_preset(choice.path);
            } else if constexpr (std::is_same_v<T, P::Step>) {
                settings = choice.settings;
                // Turning back along an axis halves its steps, down to an
                // eighth of the first.
                for (develop::NineWaysAxis& axis : nine_ways_axes) {
                    if (axis.slot != choice.slot) continue;
                    if (axis.direction == -choice.direction)
                        axis.step = std::max(axis.step * 0.5f, 0.125f);
                    axis.direction = choice.direction;
                    break;
                }
            } else if constexpr (std::is_same_v<T, P::Close>) {
                active_tool.reset();
                strip_shown = false;
            }
        },
        pick.choice);
    needs_render = true;
}

void App::toggle_favourite(const std::string& id) {
    const auto at = std::find(favourites.begin(), favourites.end(), id);
    if (at != favourites.end())
        favourites.erase(at);
    else
        favourites.push_back(id);
    // Favourites first, the order otherwise kept; an open sheet is rebuilt
    // in it.
    std::stable_partition(strip.sheet_entries.begin(), strip.sheet_entries.end(),
                          [&](const looks::SheetEntry& e) {
                              return std::find(favourites.begin(), favourites.end(),
                                               strips::sheet_source_id(e)) != favourites.end();
                          });
    needs_render = true;
}

}  // namespace orvan
