/*
 * Draws the inspector in one of its two forms, chosen on each frame by app.simple, and writes
 * edits straight into the app's state. In the full panel the order of calls matters: the look
 * baseline is brought up to date before the section stack reads it, and only after the stack is
 * drawn do the row strip and the STRIP view look up which row has the focus. The row strip is
 * costly, so it is kept under a key of its inputs and made again only when one of them differs.
 * The contact sheets and the STRIP view share app.active_tool, so turning a sheet on or off also
 * turns the following off.
 */
#include "app/develop/inspector.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <system_error>

#include "app/app.h"
#include "app/develop/sections.h"
#include "app/develop/stack.h"
#include "app/library/look_rows.h"
#include "app/looks.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "edit/settings/dials.h"
#include "histogram_view/histogram_view.h"
#include "knob/knob.h"
#include "persist/folders.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"
#include "rows/row_memory.h"
#include "rows/strip.h"
#include "sliders/colours.h"

namespace orvan::develop {

namespace {

// One part in 2,000. A share exactly at this limit already counts as clipped.
constexpr float CLIPPED = 0.0005f;

// Compares raw bytes, so 0.0 and -0.0 count as different; for the strip key that costs no more
// than an extra rebuild. This works only while EditParams holds its data inline: a member that
// owned heap memory would be compared by address.
bool same_bits(const EditParams& a, const EditParams& b) {
    return std::memcmp(&a, &b, sizeof(EditParams)) == 0;
}

// Two missing photos count as the same one. Once the first test has passed, a path in a means
// there is one in b, so both can be dereferenced.
bool same_photo(const std::optional<std::filesystem::path>& a,
                const std::optional<std::filesystem::path>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || settings::paths_equal(*a, *b);
}

std::array<std::uint32_t, 2> size_of(const std::optional<LinearImage>& image) {
    return image ? std::array{image->width, image->height} : std::array<std::uint32_t, 2>{0, 0};
}

// Takes the same width as the histogram in fold_row, 22 less than the space available, so that 0
// and 255 stand under its two ends. The Dummy reserves the 14-pixel row, because text added
// through the draw list does not move the layout cursor.
void scale_row() {
    const float width = std::max(ImGui::GetContentRegionAvail().x - 22, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 14));
    ImDrawList* d = ImGui::GetWindowDrawList();
    ImFont* mono = fonts::get(fonts::Family::monospace, 10);
    const ImU32 colour = sliders::widget_colours().text;
    const ImVec2 zero = mono->CalcTextSizeA(10, FLT_MAX, 0, "0");
    d->AddText(mono, 10, ImVec2(at.x, at.y + (14 - zero.y) / 2), colour, "0");
    const ImVec2 full = mono->CalcTextSizeA(10, FLT_MAX, 0, "255");
    // The text's own width is taken off so that 255 ends at the right edge: in a row 200 wide, a
    // text 18 wide starts at 182.
    d->AddText(mono, 10, ImVec2(at.x + width - full.x, at.y + (14 - full.y) / 2), colour, "255");
}

void verdict(const Histogram& h) {
    const std::string_view text = clipping_verdict(h);
    // The sentence an empty histogram gets is taken as the calm one, and any other text is
    // coloured as a warning. The wording can thus be changed in clipping_verdict alone.
    const bool warning = text != clipping_verdict(Histogram{});
    const theme::Palette& p = theme::current();
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 12));
    ImGui::PushStyleColor(ImGuiCol_Text, warning ? p.warning.vec4() : p.text.vec4());
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void compare_looks(App& app) {
    app.show_reference = false;
    toggle_sheet(app, StripKind::presets);
}

void simple_mode(App& app) {
    if (fold_row(app)) app.inspector_folded = true;
    // The header: SIMPLE, and the way back to every setting at the right.
    {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::current().accent.vec4());
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("SIMPLE");
        ImGui::PopStyleColor();
        const char* advanced = "Advanced ▸";
        // The button's width is its text plus the frame padding on both sides. Taking that off the
        // content's right edge puts the button flush right, and the maximum with 0 keeps it inside
        // a very narrow panel.
        const float w = ImGui::CalcTextSize(advanced).x + ImGui::GetStyle().FramePadding.x * 2;
        ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - w, 0.0f));
        if (ImGui::Button(advanced)) app.simple = false;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Every setting, and the camera");
    }
    // The four knobs, two a row.
    {
        using sliders::SliderSpec;
        EditParams& s = app.settings;
        const float d = knob_size(ImGui::GetContentRegionAvail().x);
        bool changed = false;
        // This knob spans -3 to 3 EV, while the Light section's row for the same field spans -5 to
        // 5.
        changed |= knob::knob(s.exposure_ev, SliderSpec::units(-3, 3, 1, " EV"), 0, "Exposure", d);
        // The gap of 12 is the one knob_size allows for; change both together or the pair no
        // longer fits the width.
        ImGui::SameLine(0, 12);
        changed |= knob::knob(s.contrast, SliderSpec::centred(0.25f, 1, 2.5f), 1, "Contrast", d);
        changed |= knob::knob(s.temperature, SliderSpec::centred(-1, 0, 1), 0, "Warmth", d);
        ImGui::SameLine(0, 12);
        changed |= knob::knob(s.film_amount, SliderSpec::linear(0, 1), 0, "Film", d);
        if (changed) app.needs_render = true;
    }
    theme::section_heading("Look");
    if (widgets::row_button("Compare looks on this photo")) compare_looks(app);
    if (ImGui::IsItemHovered())
        widgets::hover_text("Every look on your photo as a contact sheet; click one to use it");
    // Clicks are gathered here while the list is drawn and acted on after EndChild, so neither
    // action runs while the loop still holds a reference into app.presets.
    library::LookRowClick click;
    if (ImGui::BeginChild("simple_looks", ImVec2(0, 0), false)) {
        for (const std::size_t i : simple_look_order(app.presets, app.favourites)) {
            const std::filesystem::path& preset = app.presets[i];
            // The id must be built exactly as in simple_look_order, or a look could be sorted as a
            // favourite and drawn without its star.
            const std::string id = fmt::format("preset:{}", file_name_text(preset));
            const bool favourite =
                std::find(app.favourites.begin(), app.favourites.end(), id) != app.favourites.end();
            library::look_rows(favourite, id, preset, app.look_name, click);
        }
    }
    // ImGui needs EndChild even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
    if (click.star) app.toggle_favourite(*click.star);
    if (click.preset) app.apply_pick(strip::Pick{strip::Pick::Preset{*click.preset}});
}

void full_panel(App& app) {
    if (fold_row(app)) app.inspector_folded = true;
    scale_row();
    if (app.histogram) verdict(*app.histogram);
    ImGui::Dummy(ImVec2(0, 4));
    // Leaves app.look_baseline filled in every case, which the dereferences below rely on.
    refresh_look_baseline(app);
    // Copies: a body may apply another look while the stack is drawn.
    const EditParams own = app.look_baseline->settings;
    const CameraControls own_camera = app.look_baseline->camera;
    if (ImGui::BeginChild("inspector_stack", ImVec2(0, 0), false)) page(app, own, own_camera);
    ImGui::EndChild();
    row_strip(app);
    strip_follow(app);
}

}  // namespace

void toggle_sheet(App& app, StripKind kind) {
    // With the STRIP view left on, strip_follow could replace the sheet by the focused row's strip
    // later in the same frame or on the next.
    app.strip_view = false;
    // A sheet belongs to no dial or setting, so its other two parts are zero. The same kind always
    // gives an equal id, which is how a second press finds its sheet already shown and closes it.
    const ToolId sheet{kind, 0, 0};
    if (app.active_tool == sheet) {
        app.active_tool.reset();
    } else {
        app.active_tool = sheet;
        app.strip_shown = false;
        app.strip_grid = true;
        app.strip.page_start.reset();
    }
    app.needs_render = true;
}

// Only one sentence is given: with 0.001 of white and 0.02 of black clipped, the whites are
// reported although more is lost in the darks.
std::string_view clipping_verdict(const Histogram& h) {
    if (h.clipped_white >= CLIPPED) return "The brightest parts are turning pure white.";
    if (h.clipped_black >= CLIPPED) return "The darkest parts are turning pure black.";
    return "Nothing is lost in the darks or the brights.";
}

// Two knobs and a gap of 12 fill the width until the cap is reached: 300 gives 144 each, while 400
// would give 194 and is held at 160.
float knob_size(float available) { return std::min((available - 12) / 2, 160.0f); }

// Returns indices into presets, not paths. With three presets of which only the last is a
// favourite, the result is 2, 0, 1.
std::vector<std::size_t> simple_look_order(std::span<const std::filesystem::path> presets,
                                           std::span<const std::string> favourites) {
    std::vector<std::size_t> order(presets.size());
    std::vector<bool> starred(presets.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        order[i] = i;
        const std::string id = fmt::format("preset:{}", file_name_text(presets[i]));
        // Worked out once for each preset, since the sort compares the same entries many times and
        // would otherwise format and search for the id each time.
        starred[i] = std::find(favourites.begin(), favourites.end(), id) != favourites.end();
    }
    // Two favourites, or two looks that are not, compare as equal, and the stable sort then leaves
    // them in listing order. A plain sort could shuffle them.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return starred[a] && !starred[b]; });
    return order;
}

// The 22 taken off the width leaves room for the fold button on the same line. A click on the
// histogram is dealt with here by switching the clipping display; only the fold click is passed
// back, and the caller does the folding.
bool fold_row(App& app) {
    const float width = std::max(ImGui::GetContentRegionAvail().x - 22, 1.0f);
    if (histogram_view::histogram_view(width, app.histogram, app.show_clipping)) {
        app.show_clipping = !app.show_clipping;
        app.needs_render = true;
    }
    ImGui::SameLine(0, 0);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    const bool fold = ImGui::SmallButton("▸");
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Fold this panel (Tab folds both)");
    return fold;
}

void refresh_look_baseline(App& app) {
    // Called on every frame, so the preset file is read only when the look's name differs from the
    // one the baseline was made for.
    if (app.look_baseline && app.look_baseline->name == app.look_name) return;
    LookBaseline b;
    // The name is set before anything can fail. A look whose file is missing or does not parse
    // thus keeps a baseline of defaults under its own name, and the file is not tried again on the
    // next frame.
    b.name = app.look_name;
    if (!app.look_name.empty()) {
        // A plain file name only: a look's name may come from a recipe or a
        // pasted text, and must not read a file outside the presets folder.
        const auto path = folders::existing_copy(folders::entry("presets"), app.look_name);
        // With an error code the file check reports trouble by returning false instead of throwing
        // in the middle of a frame.
        std::error_code ec;
        if (path && std::filesystem::is_regular_file(*path, ec))
            if (auto loaded = looks::LoadedLook::parse(*path)) {
                b.settings = loaded->params;
                // A look that brings no camera is measured against the default camera controls.
                b.camera = loaded->camera.value_or(CameraControls{});
                if (loaded->stock) {
                    b.stock_name = loaded->stock->name;
                    b.stock = loaded->stock->stock;
                }
            }
    }
    app.look_baseline = std::move(b);
}

// Anything that alters the previews has to be a member of the key and be compared here, or an
// outdated strip would stay up. The has_value comparison comes before the names and settings of
// look B, so o.look_b is read only when both sides have one.
bool RowStripKey::same_as(const RowStripKey& o) const {
    return slot == o.slot && spec == o.spec && same_bits(settings, o.settings) &&
           camera == o.camera && look_b.has_value() == o.look_b.has_value() &&
           (!look_b ||
            (look_b->name == o.look_b->name && same_bits(look_b->settings, o.look_b->settings))) &&
           std::memcmp(&mix, &o.mix, sizeof mix) == 0 && stock == o.stock && lut == o.lut &&
           same_photo(photo, o.photo) && framing == o.framing && source_size == o.source_size;
}

void row_strip(App& app) {
    // Held by value, so that target points into this copy and stays valid through the set_pending
    // calls below.
    const row_memory::RowTarget focus = row_memory::focus();
    const auto* target = std::get_if<row_memory::SettingTarget>(&focus);
    if (!target) {
        // The key doubles as the sign that a strip is on offer, so the offer is withdrawn once
        // when the focus leaves the setting rows, and not again on each later frame.
        if (app.row_strip_key) {
            app.row_strip_key.reset();
            row_memory::set_pending(std::nullopt);
        }
        return;
    }
    // While a mouse button is down the previous strip stays, so dragging a slider does not rebuild
    // the previews at every step. The key is left alone too, and the first frame after the release
    // compares it with the final value.
    if (ImGui::IsAnyMouseDown() || !app.framed_image || !app.services.textures) return;
    const render::RenderSettings in_use = app.effective_settings();
    RowStripKey key{target->slot,
                    target->spec,
                    app.settings,
                    app.camera_controls,
                    app.look_b,
                    app.mix,
                    in_use.stock,
                    in_use.lut,
                    app.photo,
                    app.framing,
                    size_of(app.framed_image)};
    if (app.row_strip_key && key.same_as(*app.row_strip_key)) return;
    // The small photo is kept apart from the key: a changed slider needs new previews but can
    // reuse it, and only another photo, framing or source size calls for a new downscale.
    if (!app.strip_thumb || !same_photo(app.strip_thumb->photo, app.photo) ||
        !(app.strip_thumb->framing == app.framing) ||
        app.strip_thumb->source_size != key.source_size)
        app.strip_thumb =
            StripThumb{app.framed_image->downscale(240), app.photo, app.framing, key.source_size};
    // The previews are chosen around the setting's present place on its slider, which is why the
    // value is first turned into a position.
    const float position = target->spec.position_of(slot_value(app.settings, target->slot));
    const std::vector<float> positions = rows::strip_values(target->spec, position);
    const strip::PhotoLook look{app.settings, app.look_b, app.mix, app.camera_controls};
    row_memory::set_pending(row_memory::RowStripOffer{
        rows::row_strip(positions, target->slot, target->spec, look, app.strip_thumb->image,
                        in_use.stock, in_use.lut, *app.services.textures),
        target->slot});
    // Stored last, because the strip above is built from parts of app that the key only copies.
    // From the next frame on, equal inputs return early.
    app.row_strip_key = std::move(key);
    // The rows were drawn before the strip was made: the next frame shows
    // it, and must not wait for input.
    if (app.services.waker) app.services.waker->wake();
}

void strip_follow(App& app) {
    // Following is for the STRIP view alone and stops while strip_shown is set.
    if (!app.strip_view || app.strip_shown) return;
    const row_memory::RowTarget focus = row_memory::focus();
    // Stays empty when the focused row is already the active tool, so a resting focus does not ask
    // for a render on every frame.
    std::optional<ToolId> subject;
    if (const auto* dial = std::get_if<row_memory::DialTarget>(&focus)) {
        const ToolId s{StripKind::camera_dial, dial->dial, 0};
        if (app.active_tool != s) subject = s;
    } else if (const auto* setting = std::get_if<row_memory::SettingTarget>(&focus)) {
        const ToolId s{StripKind::setting, 0, setting->slot};
        if (app.active_tool != s) {
            subject = s;
            // The tool id carries only the slot, so the slider's range has to be handed over
            // beside it.
            app.strip.setting_spec = setting->spec;
        }
    }
    if (!subject) return;
    app.active_tool = subject;
    app.strip.first_rating = controls::test_strip_first_rating(app.camera_controls.rating_thirds);
    app.needs_render = true;
}

void look_section(App& app) {
    if (app.simple)
        simple_mode(app);
    else
        full_panel(app);
}

}  // namespace orvan::develop
