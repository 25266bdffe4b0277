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
#include "app/library/entries.h"
#include "edit/pipeline/render.h"
#include "edit/settings/dials.h"
#include "glue/names.h"
#include "persist/settings_folder.h"
#include "rows/strip.h"
#include "strip/cells.h"
#include "strip/strip.h"

namespace orvan {

namespace strips {

// Turns the active tool into a list of cells, renders each one and composes the results into a
// single preview picture. strip_keys chooses tool and page and sets needs_render; render_strip
// builds strip.cells and passes on to start_cell_renders, which gives the work to the render
// thread or to a CPU worker. Results return through a channel that drain_cell_renders empties into
// strip.sheet, keeping whole pictures for held_band. A cell's index links strip.cells,
// cell_pictures and held_bands, so these must change together. Each start makes a new channel,
// which keeps late results of an earlier set out of the sheet.
std::string sheet_source_id(const looks::SheetEntry& e) {
    if (!e.is_stock()) return look_source_id({LookSource::Kind::preset, e.path});
    return look_source_id(
        {LookSource::Kind::stock, e.path.empty() ? std::nullopt : std::optional(e.path)});
}

}  // namespace strips

namespace {

bool is_sheet(StripKind k) { return k == StripKind::stocks || k == StripKind::presets; }

// Layout, paging and hit testing all ask this function, so they agree on the shape. The nine ways
// are a grid whatever strip_grid says.
bool grid_of(const App& app, StripKind k) { return k == StripKind::nine_ways || app.strip_grid; }

// The built-in stock first, then every stock file that loads.
std::vector<looks::SheetEntry> stock_entries(const std::vector<std::filesystem::path>& files) {
    // A null StockRef with an empty path stands for the built-in stock. render_strip relies on
    // both: the null reference matches "no stock in use", the empty path gives the "builtin" pick.
    std::vector<looks::SheetEntry> out{{StockRef{}, {}}};
    for (auto& e : looks::load_stock_entries(files)) out.push_back(std::move(e));
    return out;
}

std::string source_id(const looks::SheetEntry& e) { return strips::sheet_source_id(e); }

// The photo nine ways: four settings a step up and a step down around the
// photo as it is, in the middle. Steps are slider positions (-100..100
// across) for the centred specs and units for exposure.
struct NineWay {
    // Index of a float in EditParams; empty for the middle cell, which changes nothing.
    std::optional<std::uint32_t> slot;
    sliders::SliderSpec spec;
    float step = 0;
};
// Entries i and 8 - i share a slot and have opposite steps: entry 0 is slot 1 at +15, entry 8 is
// slot 1 at -15. Keep this symmetry when changing the table, so that opposite cells stay a step up
// and a step down of one setting.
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

// Treats EditParams as a run of floats: slot 3 is read at byte offset 3 * sizeof(float). The slot
// must be below EditParams::FLOAT_COUNT, which the caller checks, as nothing is checked here.
float slot_value(const EditParams& p, std::uint32_t slot) {
    float value = 0;
    std::memcpy(&value,
                reinterpret_cast<const unsigned char*>(&p) + std::size_t{slot} * sizeof(float),
                sizeof value);
    return value;
}

}  // namespace

// Without an active tool the strip's state is left untouched. A tool that yields no cells still
// goes through to the end, which empties the strip and drops its running renders.
void App::render_strip() {
    if (!active_tool) return;
    const ToolId tool = *active_tool;
    const render::RenderSettings base = effective_settings();
    // Used only to mark the current cell of the stocks sheet; the cells themselves take their
    // stock from `base` or from their entry.
    const StockRef& stock_in_use = look_stock && use_look_stock ? look_stock->stock : stock;
    std::vector<StripCell> made;

    if (tool.kind == StripKind::camera_dial) {
        const auto dial = static_cast<CameraDial>(tool.sub);
        const std::int32_t rating = camera_controls.rating_thirds;
        // The strip covers seven ratings and moves only when the rating leaves them. With
        // first_rating -3, ratings -3 to 3 keep the strip where it is and 4 picks a new start.
        if (dial == CameraDial::rating &&
            !(rating >= strip.first_rating && rating < strip.first_rating + 7))
            strip.first_rating = controls::test_strip_first_rating(rating);
        // The camera strip takes settings already mixed with the second look; the setting and
        // nine-ways strips get both looks and the mix in a PhotoLook instead.
        const EditParams blended =
            look_b ? EditParams::blend(settings, look_b->settings, mix) : settings;
        const auto variants = camera_controls.test_strip(dial, strip.first_rating);
        made = strip::camera_strip_cells(variants, dial, film_speed(), blended, base.stock,
                                         base.lut, camera_controls);
    } else if (tool.kind == StripKind::setting) {
        // The setting's values around the one it has, as its row steps them.
        if (strip.setting_spec && tool.slot < EditParams::FLOAT_COUNT) {
            // The slot was checked just above, so slot_value stays inside the floats. The value
            // comes from the photo's own settings, not from the mix with the second look, and is
            // turned into a slider position because strip_values works in positions.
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
            // The middle entry has no slot and keeps its default ControlEntry.
            if (way.slot) entries[i] = {way.spec, *way.slot, way.step};
        }
        std::array<strip::AxisFactor, 4> axes;
        for (std::size_t i = 0; i < axes.size(); ++i)
            axes[i] = {nine_ways_axes[i].slot, nine_ways_axes[i].step};
        made = strip::control_strip_cells(entries, axes, look, base.stock, base.lut);
    } else if (is_sheet(tool.kind)) {
        // Entries are read only when the kind differs from the one last read, so turning a page
        // does not load the files again. For as long as sheet_kind stays the same, new files and
        // changed favourites do not alter the list or its order.
        if (strip.sheet_kind != tool.kind) {
            if (tool.kind == StripKind::stocks) {
                strip.sheet_entries = stock_entries(stocks);
            } else {
                auto read = looks::load_preset_entries(looks::list_preset_files());
                strip.sheet_entries = std::move(read.entries);
                if (auto unread = looks::unread_presets_status(read.unread)) status = *unread;
            }
            // Favourites move to the front and both groups keep their order: A, B*, C, D* becomes
            // B, D, A, C. The built-in stock can thus lose its first place. The ids compared must
            // have the same form as those in `favourites`.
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
                // Two named stocks match by name; if either is null, they match only when both
                // are, meaning the built-in stock is in use.
                match = s && stock_in_use ? s->name == stock_in_use->name : !s && !stock_in_use;
            } else {
                // Only the file name is compared, so of two presets with equal names the first in
                // the list is marked.
                match = file_name_text(e.path) == look_name;
            }
            if (match) current = i;
        }
        const bool grid = grid_of(*this, tool.kind);
        const std::size_t start =
            strips::page_start(entries.size(), grid, current, strip.page_start);
        // Written back so that the next rebuild stays on this page, even if another entry has
        // become current, until page_start is reset.
        strip.page_start = start;
        // The last page may be short: with pages of 9, start 18 of 20 entries ends at 20.
        const std::size_t end = std::min(entries.size(), start + strip::page_size(grid));
        for (std::size_t i = start; i < end; ++i) {
            const looks::SheetEntry& e = entries[i];
            if (e.is_stock()) {
                EditParams p = base.params;
                // With the film amount at zero the stocks would not show, so such a photo's cells
                // use the full amount 1. Written as a negation, the test also catches NaN. Only
                // the copy `p` changes, not the photo's settings.
                if (!(p.film_amount > 0)) p.film_amount = 1;
                const StockRef& cell_stock = std::get<StockRef>(e.kind);
                StripCell cell;
                // The stock's own name, as the film picker writes it.
                static const std::string built_in = FilmStock::built_in_slide().name;
                cell.label = std::string(
                    library::short_film_label(cell_stock ? cell_stock->name : built_in));
                cell.favourite_id = source_id(e);
                cell.pick =
                    strip::Pick{e.path.empty() ? strip::Pick::Stock{"builtin", std::nullopt}
                                               : strip::Pick::Stock{
                                                     settings::path_text(e.path.stem()), e.path}};
                cell.settings = p;
                cell.stock = cell_stock;
                cell.lut = base.lut;
                // `current` is optional: when no entry matched, this is false for every cell.
                cell.current = current == i;
                made.push_back(std::move(cell));
                continue;
            }
            // Stock entries have left the loop by `continue`; std::get would throw for one of them
            // here.
            const looks::LoadedLook& l =
                *std::get<std::shared_ptr<const looks::LoadedLook>>(e.kind);
            // A preset that carries no camera controls is shown with the photo's own.
            const CameraControls controls = l.camera.value_or(camera_controls);
            // The preset's stock counts only while use_look_stock is on; otherwise the cell keeps
            // the stock in `base`. The LUT below follows the same rule with use_look_lut.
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

    strip.cells = std::move(made);
    strip.built_for = tool;
    // Textures are stored by cell index, so old ones would show a cell of the previous strip.
    strip.held_bands.clear();
    start_cell_renders();
}

// Clears what belongs to one run of renders. strip.cells stays, because start_cell_renders calls
// this first and then renders those same cells.
void App::drop_cell_renders() {
    strip.renders.reset();  // renders not begun are skipped, a worker stops
    strip.layout = {};
    strip.sheet = {};
    strip.cell_pictures.clear();
}

void App::start_cell_renders() {
    drop_cell_renders();
    // Tested after the drop, so with no cells or no photo the old sheet and its renders are gone
    // too.
    if (strip.cells.empty() || !framed_image || !active_tool) return;
    const strips::SheetLayout layout =
        strips::sheet_layout(framed_image->width, framed_image->height, strip.cells.size(),
                             grid_of(*this, active_tool->kind));
    strip.layout = layout;
    strip.sheet = strips::blank_sheet(layout);
    // A null entry means that the cell's render has not come yet; held_band tests for it.
    strip.cell_pictures.assign(strip.cells.size(), nullptr);
    // The blank sheet goes up at once and the cells then fill in as they arrive.
    show_preview(strip.sheet, std::nullopt);
    auto [tx, rx] = channel::make<strips::CellPicture>();
    strip.renders = std::move(rx);
    const platform::WakeHandle waker = services.waker;
    // Holds copies of the layout and the waker and no pointer to the App, since it runs on other
    // threads. The cell's picture is made there too, which leaves only the painting to
    // drain_cell_renders. A failed send wakes nobody.
    const auto deliver = [layout, waker](const channel::Sender<strips::CellPicture>& to,
                                         std::size_t i, const LinearImage& image) {
        if (to.send(strips::cell_picture(layout, i, image)) && waker) waker->wake();
    };
    if (render) {
        bool sent = true;
        for (std::size_t i = 0; i < strip.cells.size() && sent; ++i) {
            const StripCell& c = strip.cells[i];
            render::Render job;
            job.kind = render::RenderKind::read_back;
            job.settings = std::make_unique<render::RenderSettings>(
                render::RenderSettings{c.settings, c.lut, c.stock, mask_raster});
            // Lets a queued job be given up once strip.renders has been dropped.
            job.wanted = [tx] { return tx.wanted(); };
            job.reply = [tx, i, deliver](render::RenderOutput out) {
                // A shown picture is no read-back: it is dropped unanswered.
                if (const auto* image = std::get_if<LinearImage>(&out)) deliver(tx, i, *image);
            };
            sent = render->send(std::move(job));
        }
        if (sent) return;
        render_thread_lost();  // the cells render on a worker instead
        // Starts over with a new channel, so replies to jobs already sent are not mixed in. This
        // depends on render_thread_lost leaving `render` empty; otherwise the call would take the
        // same branch again.
        start_cell_renders();
        return;
    }
    // Without the render thread: one worker renders the cells in turn on
    // the CPU, from a shared copy of the render source, and stops as soon as
    // nobody waits for its cells.
    std::vector<render::RenderSettings> jobs;
    // No mask is passed, as this path renders with apply_without_locals.
    for (const StripCell& c : strip.cells) jobs.push_back({c.settings, c.lut, c.stock, nullptr});
    // The worker gets its own copy of the image, and the lens values are worked out here, so the
    // App may change its photo while the cells render.
    auto source = std::make_shared<const LinearImage>(*framed_image);
    const LensCorrection lens = lens_params(framing.crop);
    try {
        // The sender moves into the worker, so the channel can close when the worker ends and
        // drain_cell_renders can let go of the receiver.
        workers.start([tx = std::move(tx), deliver, source = std::move(source), lens,
                       jobs = std::move(jobs)] {
            try {
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    // Asked between cells only: a cell already begun is finished, and its send
                    // then finds no receiver.
                    if (!tx.wanted()) return;
                    // The pipeline works in place, so each cell needs a fresh copy; otherwise
                    // every cell would add to the one before.
                    LinearImage copy = *source;
                    (void)pipeline::apply_without_locals(copy, jobs[i].params, jobs[i].lut.get(),
                                                         jobs[i].stock.get(), lens);
                    deliver(tx, i, copy);
                }
            } catch (const std::bad_alloc&) {
                // Out of memory: the cells not rendered keep their placeholder.
            }
        });
    } catch (const std::system_error&) {
        status = "Could not start rendering the cells: no thread";
    }
}

// Takes everything that has arrived without waiting for more, then shows the sheet once for the
// whole batch.
void App::drain_cell_renders() {
    if (!strip.renders) return;
    bool painted = false;
    strips::CellPicture got;
    while (true) {
        const channel::Got r = strip.renders->try_receive(got);
        // The reset is followed by the break below, so the emptied receiver is not used again.
        if (r == channel::Got::closed) strip.renders.reset();
        if (r != channel::Got::value) break;
        if (got.index >= strip.cell_pictures.size()) continue;
        strips::paint_cell(strip.sheet, strip.layout, got);
        // Moved only after paint_cell, which reads `got`.
        strip.cell_pictures[got.index] = std::move(got.whole);
        painted = true;
    }
    if (painted) show_preview(strip.sheet, std::nullopt);
}

platform::TextureHandle App::held_band() {
    if (!active_tool || !ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
        // Letting go of the button ends the hold, so the next press starts with no cell.
        strip.held_cell.reset();
        return nullptr;
    }
    const auto& [x, y, w, h] = strip.area;
    // The cell is chosen only in the frame of the press, so moving the mouse while holding does
    // not switch cells. The size test keeps the divisions below from dividing by zero.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && w > 0 && h > 0) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        if (m.x >= x && m.x <= x + w && m.y >= y && m.y <= y + h)
            if (const strip::CellHit hit =
                    strip::cell_at(grid_of(*this, active_tool->kind), (m.x - x) / w, (m.y - y) / h,
                                   strip.cells.size());
                hit.valid)
                strip.held_cell = hit.index;
    }
    // The hold can outlast a rebuild that leaves fewer cells, so the index is checked each time.
    if (!strip.held_cell || *strip.held_cell >= strip.cells.size()) return nullptr;
    const std::size_t i = *strip.held_cell;
    if (const auto at = strip.held_bands.find(i); at != strip.held_bands.end()) return at->second;
    // A cell whose render has not come yet is shown once it comes.
    if (i >= strip.cell_pictures.size() || !strip.cell_pictures[i] || !services.textures)
        return nullptr;
    platform::TextureHandle made = services.textures->load("held band", *strip.cell_pictures[i]);
    // Kept so that holding a cell over many frames loads its texture once.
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
            // At either end the start may not move, and then no render is asked for.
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
        // The order is that of the CameraDial values: the index becomes ToolId's `sub`, which
        // render_strip casts back to a CameraDial.
        const bool changed[6] = {before.rating_thirds != now.rating_thirds,
                                 before.filter != now.filter,
                                 before.process != now.process,
                                 before.expired != now.expired,
                                 before.effect != now.effect,
                                 before.toner != now.toner};
        for (std::uint8_t dial = 0; dial < 6; ++dial) {
            if (!changed[dial]) continue;
            const ToolId tool{StripKind::camera_dial, dial, 0};
            // If several dials change in one frame, the last in the order wins: rating and toner
            // together leave toner.
            strip.last_touched = tool;
            // Only a strip opened by T switches to the changed dial; one opened otherwise stays on
            // its tool.
            if (strip_shown && active_tool != tool) {
                active_tool = tool;
                strip.first_rating = controls::test_strip_first_rating(now.rating_thirds);
                strip.page_start.reset();
            }
        }
        // Set even with no strip open, since the photo itself depends on these controls.
        needs_render = true;
    }
    // 3. Holding T shows the strip of the last control touched; letting go
    // closes only a strip that T opened.
    const bool t_held = input::held(SDL_SCANCODE_T);
    // Runs after the camera keys, so a dial changed in this very frame is the one T opens. A tool
    // that is already active is not replaced.
    if (t_held && !active_tool && strip.last_touched) {
        active_tool = strip.last_touched;
        strip_shown = true;
        strip.first_rating = controls::test_strip_first_rating(camera_controls.rating_thirds);
        strip.page_start.reset();
        needs_render = true;
    } else if (!t_held && strip_shown) {
        // last_touched is kept, so the next press of T opens the same strip again.
        active_tool.reset();
        strip_shown = false;
        needs_render = true;
    }
}

}  // namespace orvan
