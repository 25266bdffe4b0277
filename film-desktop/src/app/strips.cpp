// Test strips and contact sheets in place of the preview: which variants
// each kind shows, the sheet's page, rendering the cells and putting them
// together into one picture, the strip that follows a dial changed by its
// key, the strip of the last control touched while T is held, and a band
// shown alone while the right button holds it.

#include "app/strips.h"

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "app/app.h"
#include "app/input.h"
#include "edit/settings/dials.h"
#include "glue/names.h"
#include "persist/settings_folder.h"
#include "rows/strip.h"
#include "strip/cells.h"
#include "strip/strip.h"

namespace orvan {

namespace strips {

std::string sheet_source_id(const looks::SheetEntry& e) {
    if (!e.is_stock()) return look_source_id({LookSource::Kind::preset, e.path});
    return look_source_id(
        {LookSource::Kind::stock, e.path.empty() ? std::nullopt : std::optional(e.path)});
}

}  // namespace strips

namespace {

bool is_sheet(StripKind k) { return k == StripKind::stocks || k == StripKind::presets; }

bool grid_of(const App& app, StripKind k) { return k == StripKind::nine_ways || app.strip_grid; }

// The built-in stock first, then every stock file that loads.
std::vector<looks::SheetEntry> stock_entries(const std::vector<std::filesystem::path>& files) {
    std::vector<looks::SheetEntry> out{{StockRef{}, {}}};
    for (auto& e : looks::load_stock_entries(files)) out.push_back(std::move(e));
    return out;
}

std::string source_id(const looks::SheetEntry& e) { return strips::sheet_source_id(e); }

// The photo nine ways: four settings a step up and a step down around the
// photo as it is, in the middle. Steps are slider positions (-100..100
// across) for the centred specs and units for exposure.
struct NineWay {
    std::optional<std::uint32_t> slot;
    sliders::SliderSpec spec;
    float step = 0;
};
const std::array<NineWay, 9>& nine_ways() {
    using sliders::SliderSpec;
    static const SliderSpec temperature = SliderSpec::centred(-1, 0, 1);
    static const SliderSpec exposure = SliderSpec::units(-5, 5, 2, " EV");
    static const SliderSpec saturation = SliderSpec::centred(0, 1, 2);
    static const SliderSpec contrast = SliderSpec::centred(0.25f, 1, 2.5f);
    static const std::array<NineWay, 9> table = {{
        {1, temperature, 15},
        {0, exposure, 0.33f},
        {4, saturation, 15},
        {3, contrast, 15},
        {std::nullopt, {}, 0},
        {3, contrast, -15},
        {4, saturation, -15},
        {0, exposure, -0.33f},
        {1, temperature, -15},
    }};
    return table;
}

float slot_value(const EditParams& p, std::uint32_t slot) {
    float value = 0;
    std::memcpy(&value,
                reinterpret_cast<const unsigned char*>(&p) + std::size_t{slot} * sizeof(float),
                sizeof value);
    return value;
}

}  // namespace

void App::render_strip() {
    if (!active_tool) return;
    const ToolId tool = *active_tool;
    const render::RenderSettings base = effective_settings();
    const StockRef& stock_in_use = look_stock && use_look_stock ? look_stock->stock : stock;
    std::vector<StripCell> made;

    if (tool.kind == StripKind::camera_dial) {
        const auto dial = static_cast<CameraDial>(tool.sub);
        const std::int32_t rating = camera_controls.rating_thirds;
        if (dial == CameraDial::rating &&
            !(rating >= strip.first_rating && rating < strip.first_rating + 7))
            strip.first_rating = controls::test_strip_first_rating(rating);
        const EditParams blended =
            look_b ? EditParams::blend(settings, look_b->settings, mix) : settings;
        const auto variants = camera_controls.test_strip(dial, strip.first_rating);
        made = strip::camera_strip_cells(variants, dial, film_speed(), blended, base.stock,
                                         base.lut, camera_controls);
    } else if (tool.kind == StripKind::setting) {
        // The setting's values around the one it has, as its row steps them.
        if (strip.setting_spec && tool.slot < EditParams::FLOAT_COUNT) {
            const float position = strip.setting_spec->position_of(slot_value(settings, tool.slot));
            const auto positions = rows::strip_values(*strip.setting_spec, position);
            const strip::PhotoLook look{settings, look_b, mix, camera_controls};
            made = strip::setting_strip_cells(positions, tool.slot, *strip.setting_spec, look,
                                              base.stock, base.lut, position);
        }
    } else if (tool.kind == StripKind::nine_ways) {
        const strip::PhotoLook look{settings, look_b, mix, camera_controls};
        std::array<strip::ControlEntry, 9> entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const NineWay& way = nine_ways()[i];
            if (way.slot) entries[i] = {way.spec, *way.slot, way.step};
        }
        std::array<strip::AxisFactor, 4> axes;
        for (std::size_t i = 0; i < axes.size(); ++i)
            axes[i] = {nine_ways_axes[i].slot, nine_ways_axes[i].step};
        made = strip::control_strip_cells(entries, axes, look, base.stock, base.lut);
    } else if (is_sheet(tool.kind)) {
        if (strip.sheet_kind != tool.kind) {
            if (tool.kind == StripKind::stocks) {
                strip.sheet_entries = stock_entries(stocks);
            } else {
                auto read = looks::load_preset_entries(looks::list_preset_files());
                strip.sheet_entries = std::move(read.entries);
                if (auto unread = looks::unread_presets_status(read.unread)) status = *unread;
            }
            std::stable_partition(strip.sheet_entries.begin(), strip.sheet_entries.end(),
                                  [&](const looks::SheetEntry& e) {
                                      return std::find(favourites.begin(), favourites.end(),
                                                       source_id(e)) != favourites.end();
                                  });
            strip.sheet_kind = tool.kind;
        }
        const auto& entries = strip.sheet_entries;
        std::optional<std::size_t> current;
        for (std::size_t i = 0; i < entries.size() && !current; ++i) {
            const looks::SheetEntry& e = entries[i];
            bool match = false;
            if (tool.kind == StripKind::stocks) {
                const StockRef& s = std::get<StockRef>(e.kind);
                match = s && stock_in_use ? s->name == stock_in_use->name : !s && !stock_in_use;
            } else {
                match = file_name_text(e.path) == look_name;
            }
            if (match) current = i;
        }
        const bool grid = grid_of(*this, tool.kind);
        const std::size_t start =
            strips::page_start(entries.size(), grid, current, strip.page_start);
        strip.page_start = start;
        const std::size_t end = std::min(entries.size(), start + strip::page_size(grid));
        for (std::size_t i = start; i < end; ++i) {
            const looks::SheetEntry& e = entries[i];
            if (e.is_stock()) {
                EditParams p = base.params;
                if (!(p.film_amount > 0)) p.film_amount = 1;
                const StockRef& cell_stock = std::get<StockRef>(e.kind);
                StripCell cell;
                cell.label = e.path.empty() ? "built-in" : names::display_name(e.path);
                cell.favourite_id = source_id(e);
                cell.pick = strip::Pick{
                    e.path.empty()
                        ? strip::Pick::Stock{"builtin", std::nullopt}
                        : strip::Pick::Stock{settings::path_text(e.path.stem()), e.path}};
                cell.settings = p;
                cell.stock = cell_stock;
                cell.lut = base.lut;
                cell.current = current == i;
                made.push_back(std::move(cell));
                continue;
            }
            const looks::LoadedLook& l =
                *std::get<std::shared_ptr<const looks::LoadedLook>>(e.kind);
            const CameraControls controls = l.camera.value_or(camera_controls);
            const StockRef cell_stock = use_look_stock && l.stock ? l.stock->stock : base.stock;
            const LutRef cell_lut = use_look_lut && l.lut ? l.lut->lut : base.lut;
            StripCell cell;
            cell.label = names::display_name(e.path);
            cell.favourite_id = source_id(e);
            cell.pick = strip::Pick{strip::Pick::Preset{e.path}};
            cell.settings = controls.apply(l.params);
            cell.stock = cell_stock;
            cell.lut = cell_lut;
            cell.current = current == i;
            made.push_back(std::move(cell));
        }
    }

    // Render every cell and put the renders together; a render that gives
    // nothing drops the picture.
    std::vector<LinearImage> renders;
    bool complete = !made.empty();
    for (const StripCell& c : made) {
        auto image = render_now({c.settings, c.lut, c.stock, mask_raster});
        if (!image) {
            complete = false;
            break;
        }
        renders.push_back(std::move(*image));
    }
    const std::optional<LinearImage> picture = !complete ? std::nullopt
                                               : grid_of(*this, tool.kind)
                                                   ? strips::compose_grid(renders)
                                                   : strips::compose_bands(std::move(renders));
    strip.cells = std::move(made);
    strip.built_for = tool;
    strip.held_bands.clear();
    if (picture) {
        auto [shown, h] =
            render::preview_picture(render::PreviewOptions{}, render::RenderOutput{*picture});
        show_preview(std::move(shown), std::nullopt);
    }
}

platform::TextureHandle App::held_band() {
    if (!active_tool || !ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
        strip.held_cell.reset();
        return nullptr;
    }
    const auto& [x, y, w, h] = strip.area;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && w > 0 && h > 0) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        if (m.x >= x && m.x <= x + w && m.y >= y && m.y <= y + h)
            if (const strip::CellHit hit =
                    strip::cell_at(grid_of(*this, active_tool->kind), (m.x - x) / w, (m.y - y) / h,
                                   strip.cells.size());
                hit.valid)
                strip.held_cell = hit.index;
    }
    if (!strip.held_cell || *strip.held_cell >= strip.cells.size()) return nullptr;
    const std::size_t i = *strip.held_cell;
    if (const auto at = strip.held_bands.find(i); at != strip.held_bands.end()) return at->second;
    const StripCell& c = strip.cells[i];
    platform::TextureHandle made;
    if (auto image = render_now({c.settings, c.lut, c.stock, mask_raster});
        image && services.textures) {
        auto [picture, hist] = render::preview_picture(render::PreviewOptions{},
                                                       render::RenderOutput{std::move(*image)});
        made = services.textures->load("held band", picture);
    }
    strip.held_bands[i] = made;
    return made;
}

void App::strip_keys(platform::Frame& frame) {
    // 1. The sheet's pages.
    if (active_tool && is_sheet(active_tool->kind)) {
        if (const int d = input::arrow_presses(frame); d != 0) {
            const bool grid = grid_of(*this, active_tool->kind);
            const std::size_t start = strip.page_start.value_or(0);
            const std::size_t moved = strip::paged(start, d, strip.sheet_entries.size(), grid);
            if (moved != start) {
                strip.page_start = moved;
                needs_render = true;
            }
        }
    }
    // 2. The camera-back keys; a strip held open by T follows the dial
    // they change.
    const CameraControls before = camera_controls;
    input::camera_back_keys(frame, camera_controls);
    if (!(before == camera_controls)) {
        const CameraControls& now = camera_controls;
        const bool changed[6] = {before.rating_thirds != now.rating_thirds,
                                 before.filter != now.filter,
                                 before.process != now.process,
                                 before.expired != now.expired,
                                 before.effect != now.effect,
                                 before.toner != now.toner};
        for (std::uint8_t dial = 0; dial < 6; ++dial) {
            if (!changed[dial]) continue;
            const ToolId tool{StripKind::camera_dial, dial, 0};
            strip.last_touched = tool;
            if (strip_shown && active_tool != tool) {
                active_tool = tool;
                strip.first_rating = controls::test_strip_first_rating(now.rating_thirds);
                strip.page_start.reset();
            }
        }
        needs_render = true;
    }
    // 3. Holding T shows the strip of the last control touched; letting go
    // closes only a strip that T opened.
    const bool t_held = input::held(SDL_SCANCODE_T);
    if (t_held && !active_tool && strip.last_touched) {
        active_tool = strip.last_touched;
        strip_shown = true;
        strip.first_rating = controls::test_strip_first_rating(camera_controls.rating_thirds);
        strip.page_start.reset();
        needs_render = true;
    } else if (!t_held && strip_shown) {
        active_tool.reset();
        strip_shown = false;
        needs_render = true;
    }
}

}  // namespace orvan
