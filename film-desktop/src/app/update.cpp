// The per-frame update: the order of a frame's steps, the drains of the
// workers' channels, and the arrangement of panels on each page. The panels
// themselves are drawn by the modules that own them (`panels::Layout` places
// them); each is one call here.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "app/app.h"
#include "app/bars.h"
#include "app/develop/inspector.h"
#include "app/library/panel.h"
#include "app/panels.h"
#include "app/phone_inspector.h"
#include "app/photo_view.h"
#include "app/recent_strip/recent_strip.h"
#include "app/roll_page/roll_page.h"
#include "app/tables.h"
#include "app/theme.h"
#include "app/view_modes.h"
#include "app/widgets.h"
#include "edit/pipeline/render.h"
#include "history/panel.h"
#include "interchange/export.h"
#include "persist/folders.h"
#include "persist/shared_stock.h"
#include "photo/photo.h"
#include "platform/fonts.h"
#include "platform/key_presses.h"
#include "rows/row_memory.h"

namespace orvan {

namespace {

// How long live view waits for a frame's render before it takes the next
// frame all the same.
constexpr std::chrono::milliseconds LIVE_PATIENCE{500};

constexpr std::string_view DROP_TEXT =
    "Drop a photo, preset, Lightroom preset (.xmp), stock or .cube LUT\n"
    "A photo exported by Orvan gives its look (Shift: open it)";

// A wait as the whole milliseconds a repaint is asked for after (never
// sooner than the wait).
std::chrono::milliseconds repaint_after(App::Clock::duration wait) {
    return std::chrono::ceil<std::chrono::milliseconds>(wait);
}

// A camera frame no larger than it is shown in an area of `area` pixels:
// reduced by a whole factor when it would be shown smaller than it is (as
// it is before the view has been drawn).
LinearImage shown_size(LinearImage image, std::array<float, 2> area) {
    if (!(area[0] > 0) || !(area[1] > 0) || image.width == 0 || image.height == 0) return image;
    const float scale = std::min(area[0] / static_cast<float>(image.width),
                                 area[1] / static_cast<float>(image.height));
    if (!(scale < 1)) return image;
    const float longer = static_cast<float>(std::max(image.width, image.height));
    return image.downscale(static_cast<std::uint32_t>(std::max(1.0f, std::floor(scale * longer))));
}

}  // namespace

App::Clock::duration App::live_frame_wait(Clock::time_point now,
                                          std::chrono::milliseconds shown_every) const {
    if (!live_frame_at) return Clock::duration::zero();
    const std::chrono::milliseconds camera =
        phone && phone->camera ? phone->camera->frame_interval() : std::chrono::milliseconds{};
    const Clock::duration pace = std::max(shown_every, camera);
    const Clock::duration since = now - *live_frame_at;
    return since >= pace ? Clock::duration::zero() : pace - since;
}

void App::drain_workers(platform::Frame& frame) {
    drain_auto();
    // 1. Single export.
    if (export_receiver) {
        std::string text;
        switch (export_receiver->try_receive(text)) {
            case channel::Got::value:
                status = std::move(text);
                export_receiver.reset();
                break;
            case channel::Got::closed:
                status = "Export failed: it stopped unexpectedly";
                export_receiver.reset();
                break;
            case channel::Got::empty:
                break;
        }
    }
}

void App::update(platform::Frame& frame) {
    platform::presses::begin_frame(frame);
    // The text sizes of the layout, every frame and before anything is
    // drawn, so the dialogs take them too.
    fonts::set_text_sizes(phone ? fonts::PHONE_TEXT : fonts::DESKTOP_TEXT);
    drain_workers(frame);
    // 2. First frame: the theme (the fonts were built before it began).
    if (!fonts_ready) {
        theme::apply(theme);
        fonts_ready = true;
    }
    // 3. Live view, at the camera's pace and no faster than the display's.
    if (live_view) {
        const auto now = clock();
        const auto wait = live_frame_wait(now, frame.shown_every);
        // A frame's render still under way holds the next one back, for a
        // while: its reply wakes the window itself.
        const auto patience_left =
            live_frame_at ? *live_frame_at + LIVE_PATIENCE - now : Clock::duration::zero();
        const bool held = live_render_pending && patience_left > Clock::duration::zero();
        std::optional<LinearImage> shot;
        if (phone && phone->camera && (snap_asked || (wait == Clock::duration::zero() && !held)))
            shot = phone->camera->frame(snap_asked);
        if (shot && snap_asked) {
            phone->camera->stop();
            live_view = false;
            snap_asked = false;
            live_frame_at.reset();
            live_render_pending = false;
            const auto folder = folders::writable_dir(folders::entry("snaps"));
            const auto path = shared_stock::unique_path(folder / "snap.png");
            if (auto written = photo_export::write_photo_default(*shot, path); !written)
                status = fmt::format("Could not keep the snap: {}", written.error());
            else
                open_photo(path);
        } else if (shot) {
            // Rendered no larger than the view shows it.
            preview = shown_size(std::move(*shot), view_pixels);
            ++generation;
            needs_render = true;
            live_frame_at = now;
            live_render_pending = true;
            frame.request_repaint(repaint_after(live_frame_wait(now, frame.shown_every)));
        } else if (held) {
            frame.request_repaint(repaint_after(std::max(wait, patience_left)));
        } else if (wait > Clock::duration::zero()) {
            frame.request_repaint(repaint_after(wait));
        } else {
            frame.request_repaint();
        }
    }
    // 4. Batch export.
    if (batch) {
        BatchProgress m;
        for (;;) {
            const auto got = batch->receiver.try_receive(m);
            if (got == channel::Got::empty) break;
            if (got == channel::Got::closed) {
                status = "Batch export failed: it stopped unexpectedly";
                batch.reset();
                break;
            }
            if (const auto* step = std::get_if<BatchProgress::Step>(&m.message)) {
                status =
                    fmt::format("Batch: {} of {}, {}…", step->index + 1, step->total, step->name);
                continue;
            }
            const auto& done = std::get<BatchProgress::Finished>(m.message);
            status = fmt::format("Batch: exported {} to {}", done.count,
                                 settings::path_text(done.folder));
            if (done.stopped) status += " (stopped)";
            if (!done.failures.empty())
                status += fmt::format("; {} failed: {}", done.failures.size(),
                                      fmt::join(done.failures, "; "));
            batch.reset();
            break;
        }
    }
    // 5. Merge.
    drain_merge(frame);
    // The look match's reference and result (the panel shows them when it
    // is drawn); polled every 100 ms while either is under way, asked for
    // once the page is drawn.
    (void)matcher::take_reference(matcher, services.textures.get(),
                                  framed_image ? &*framed_image : nullptr);
    (void)matcher::poll_match(matcher);
    // 6. The opened photo.
    if (pending_open) {
        PhotoLoaded loaded;
        const auto got = pending_open->receiver.try_receive(loaded);
        if (got == channel::Got::empty) {
            frame.request_repaint(platform::REPAINT_OPENING);
        } else {
            std::filesystem::path path = std::move(pending_open->path);
            pending_open.reset();
            if (got == channel::Got::closed) loaded.result = std::string("it stopped unexpectedly");
            if (auto* text = std::get_if<std::string>(&loaded.result))
                status = fmt::format("Could not open {}: {}", file_name_text(path), *text);
            else
                take_opened_photo(std::move(path),
                                  std::move(std::get<PhotoLoaded::Loaded>(loaded.result)));
        }
    }
    // 7. The daily update check (desktop only).
    if (!phone)
        update::automatic_check(update_state, no_update_checks, last_update_check,
                                update::unix_now(), update::update_variable_set(), services.waker);
    // 8., 9. The export and copy-settings dialogs.
    const auto dialogs_shown = [&] {
        return std::tuple(export_scope.has_value(), copy_dialog_open, remove_frames_dialog,
                          merge_dialog.has_value());
    };
    const auto shown_before = dialogs_shown();
    export_dialog(frame);
    copy_dialog(frame);
    merge_dialog_frame(frame);
    remove_frames_flow(frame);
    // 10. The page.
    if (!phone && roll_state.page == Page::Roll)
        roll_page(frame);
    else
        develop_page(frame);
    // An open started by this frame's menus, keys or cards is polled too,
    // and so are a reference picked and a match started by its panel: the
    // worker asks for no repaint, and the frame of the click may be the
    // last one drawn before the window sleeps.
    if (pending_open) frame.request_repaint(platform::REPAINT_OPENING);
    if (matcher::under_way(matcher)) frame.request_repaint(matcher::POLL_EVERY);
    // A dialog opened by this frame's bars, menus or keys is drawn by the
    // next frame, and the toolkit shows a new window only on the frame
    // after it has fitted it: neither may wait for the next input.
    if (dialogs_shown() != shown_before) dialog_frames_owed = 2;
    if (dialog_frames_owed > 0) {
        --dialog_frames_owed;
        frame.request_repaint();
    }
}

void App::roll_page(platform::Frame& frame) {
    open_dropped(frame);
    drain_thumbnails();
    service_preview_worker();
    if (roll_look_preview()) frame.request_repaint();
    if (!export_scope && !remove_frames_dialog && !merge_dialog && !typing()) roll_keys(frame);
    // Looks given to frames by the frame page.
    write_frame_edits();
    panels::Layout layout;
    layout.top("top_panel", [&] { shell::bag_header(*this); });
    layout.bottom("status_panel", [&] { status_bar(); });
    layout.left("rolls_list", panels::ROLLS_WIDTH, [&] { roll_page::rolls_list(*this); });
    layout.right("frame_page", panels::FRAME_PAGE_WIDTH, [&] { roll_page::frame_panel(*this); });
    layout.bottom("selection_line", [&] { roll_page::selection_bar(*this); });
    layout.central("contact_sheet", theme::page_colour(theme::current_index()).u32(),
                   [&] { roll_page::sheet_panel(*this); });
}

void App::develop_page(platform::Frame& frame) {
    const bool export_open = export_scope.has_value();
    if (!export_open && !typing()) {
        view_keys(frame);
        clipboard_keys(frame);
    }
    open_dropped(frame);
    if (!phone) {
        if (!export_open) tool_keys(frame);
        row_keys(frame);
    }
    panels::Layout layout;
    const std::uint8_t t = theme::current_index();
    if (phone) {
        if (phone_library) {
            // The phone library page fills the window; it records no step,
            // saves nothing and asks for no render.
            std::optional<picker::Result> picked;
            layout.central("phone_library", theme::page_colour(t).u32(), [&] {
                const std::uint8_t access =
                    phone->platform_hook ? phone->platform_hook->access() : 2;
                picker::phone_library_page(picked, *phone_library, phone->sources, access,
                                           phone->photo_access.get());
            });
            if (picked) {
                phone_library.reset();
                if (picked->kind == picker::Result::Kind::chosen)
                    open_picked(static_cast<OpenPurpose>(picked->purpose), picked->path);
            }
            return;
        }
        layout.top("top_panel", [&] { shell::top_bars(*this); });
        layout.bottom("status_panel", [&] { status_bar(); });
        layout.right("phone_inspector", phone::panel_width(ImGui::GetMainViewport()->Size.x),
                     [&] { phone::phone_inspector(*this); });
    } else {
        layout.top("top_panel", [&] { shell::top_bars(*this); });
        layout.bottom("status_panel", [&] { status_bar(); });
        if (photo) layout.bottom("recent_photos", [&] { recent_strip::recent_panel(*this); });
        if (!simple) {
            layout.left("library", camera_folded ? panels::FOLDED : panels::LIBRARY_WIDTH, [&] {
                if (camera_folded) {
                    if (widgets::fold_header("unfold_library", ImGui::GetContentRegionAvail(),
                                             "LOOKS", "▸"))
                        camera_folded = false;
                } else {
                    library::library_panel(*this, frame);
                }
            });
        }
        sections_in_sight = {};  // the section stack says so again as it draws
        layout.right("inspector", inspector_folded ? panels::FOLDED : panels::INSPECTOR_WIDTH, [&] {
            if (!inspector_folded)
                develop::look_section(*this);
            else if (widgets::fold_header("unfold_inspector", ImGui::GetContentRegionAvail(),
                                          simple ? "SIMPLE" : "EDIT", "◂"))
                inspector_folded = false;
        });
        if (!simple) layout.bottom("view_modes", [&] { view::which_is_better(*this); });
        if (!row_memory::strip_settled()) frame.request_repaint();
    }
    common_tail(frame);
    layout.central("photo_view", theme::page_colour(t).u32(), [&] { photo_view(); });
    drop_overlay(frame);
    // A bar that grew or shrank (a sheet's pager and options came or went)
    // is laid out by the next frame, which must not wait for input.
    if (layout.resized()) frame.request_repaint();
    // CROP's scroll to Frame is asked for by the next frame's inspector and
    // carried out by Dear ImGui in the frame after: neither waits for input.
    if (scroll_to_frame || std::exchange(scrolling_to_frame, false)) frame.request_repaint();
}

void App::common_tail(platform::Frame& frame) {
    record_and_autosave(frame);
    request_renders();
    // The live frame's render is back: the next frame once it is due.
    if (live_view && !live_render_pending)
        frame.request_repaint(repaint_after(live_frame_wait(clock(), frame.shown_every)));
    strip.shown_band = held_band();
}

void App::drop_overlay(const platform::Frame& frame) {
    if (!frame.files_hovering) return;
    ImDrawList* d = ImGui::GetForegroundDrawList();
    const ImGuiViewport* v = ImGui::GetMainViewport();
    const ImVec2 a = v->Pos, b(v->Pos.x + v->Size.x, v->Pos.y + v->Size.y);
    d->AddRectFilled(a, b, IM_COL32(0, 0, 0, 170));
    d->AddRect(ImVec2(a.x + 12, a.y + 12), ImVec2(b.x - 12, b.y - 12),
               theme::palette(theme::current_index()).accent.u32(), 0, 0, 2);
    ImFont* f = fonts::get(fonts::Family::proportional, 20);
    const ImVec2 s =
        f->CalcTextSizeA(20, FLT_MAX, 0, DROP_TEXT.data(), DROP_TEXT.data() + DROP_TEXT.size());
    d->AddText(f, 20, ImVec2((a.x + b.x - s.x) / 2, (a.y + b.y - s.y) / 2),
               IM_COL32(255, 255, 255, 255), DROP_TEXT.data(), DROP_TEXT.data() + DROP_TEXT.size());
}

}  // namespace orvan
