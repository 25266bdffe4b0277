// The Masks section: the list of masks and the chosen mask's settings.

#include "app/masking/panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "rows/row_memory.h"
#include "rows/setting_row.h"

namespace orvan::masking {

namespace {

using develop::hint_line;
using sliders::SliderSpec;

// Each entry holds a function that builds its shape, so a shape is made only when its button is
// pressed. The buttons are greyed until there is a preview.
void mask_kinds(bool enabled, App& app) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Add");
    ImGui::BeginDisabled(!enabled);
    const struct {
        const char* label;
        const char* hover;
        Shape (*shape)();
    } kinds[] = {
        {"Linear", "A gradient straight across: a sky, a foreground", linear_shape},
        {"Radial", "An ellipse: a face, a spot of light", radial_shape},
        {"Brush", "Paint it where you want it", brush_shape},
    };
    for (const auto& k : kinds) {
        ImGui::SameLine();
        if (ImGui::Button(k.label)) app.add_mask(k.shape());
        widgets::item_hover_text(k.hover);
    }
    ImGui::EndDisabled();
}

// Only notes the index: erasing here would shift the numbers of the rows still to be drawn in this
// frame.
void mask_delete_button(std::optional<std::size_t>& pending_delete, std::size_t index) {
    if (ImGui::SmallButton("Delete")) pending_delete = index;
    widgets::item_hover_text("Take this mask away (Delete)");
}

// `on` is a copy of the mask's switch, so a click reaches the list only through write_back. A
// click on the switch also chooses the mask.
void mask_list(bool on, App& app, std::size_t index, const std::string& name, bool chosen,
               std::optional<std::size_t>& pending_delete) {
    // Rows share the labels "##on" and "Delete"; the index keeps their ImGui IDs apart.
    ImGui::PushID(static_cast<int>(index));
    if (ImGui::Checkbox("##on", &on)) {
        app.active_mask.selected = index;
        // The row comes from the list masks_panel holds, the change goes to app.masks as it is
        // now, so the index is checked again before it is read.
        if (index < app.masks->size()) {
            Mask changed = (*app.masks)[index];
            changed.on = on;
            write_back(app, index, changed);
        }
    }
    widgets::item_hover_text("On or off");
    ImGui::SameLine();
    const std::string label = fmt::format("{} {}", index + 1, name);
    const float delete_width = ImGui::CalcTextSize("Delete").x + 2 * ImGui::GetStyle().FramePadding.x;
    // The name takes what Delete leaves: with 300 points free, a 50 point button and 8 of spacing,
    // it gets 242. The floor of 40 keeps it clickable in a narrow panel.
    const float room = std::max(
        40.0f, ImGui::GetContentRegionAvail().x - delete_width - ImGui::GetStyle().ItemSpacing.x);
    // A click on the chosen row unchooses it.
    if (ImGui::Selectable(label.c_str(), chosen, 0, ImVec2(room, 0))) {
        if (chosen)
            app.active_mask.selected.reset();
        else
            app.active_mask.selected = index;
        // Left set, the next press on the photo would draw the shape anew instead of grabbing its
        // handles.
        app.active_mask.new_mask_pending = false;
    }
    ImGui::SameLine();
    mask_delete_button(pending_delete, index);
    ImGui::PopID();
}

// `invert` belongs to the mask's working copy; `show_overlay` is the canvas's state, so switching
// it leaves the mask unchanged.
void mask_flags(bool& invert, bool& show_overlay) {
    ImGui::Checkbox("Invert", &invert);
    widgets::item_hover_text("Everywhere but the mask");
    ImGui::SameLine();
    ImGui::Checkbox("Show overlay", &show_overlay);
    widgets::item_hover_text("What the mask covers, in red (O)");
}

// `erase` is the brush's mode, kept outside the mask. Clear empties the working copy's strokes,
// which write_back then puts in the list.
void brush_erase_clear(bool& erase, std::vector<Stroke>& strokes) {
    ImGui::Checkbox("Erase", &erase);
    ImGui::SameLine();
    ImGui::BeginDisabled(strokes.empty());
    if (ImGui::Button("Clear")) strokes.clear();
    ImGui::EndDisabled();
}

constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);

void local_rows(Local& l) {
    const bool headings = !row_memory::desktop_rows();
    ImGui::PushID("local");
    if (headings) theme::section_heading("Light");
    rows::setting_row(l.exposure, 0, SliderSpec::units(-4, 4, 2, " EV"), "Exposure");
    rows::setting_row(l.temperature, 0, CENTRED, "Temperature");
    rows::setting_row(l.tint, 0, CENTRED, "Tint");
    if (headings) theme::section_heading("Print");
    rows::setting_row(l.contrast, 0, CENTRED, "Contrast");
    rows::setting_row(l.highlights, 0, CENTRED, "Highlights");
    rows::setting_row(l.shadows, 0, CENTRED, "Shadows");
    rows::setting_row(l.whites, 0, CENTRED, "Whites");
    rows::setting_row(l.blacks, 0, CENTRED, "Blacks");
    rows::setting_row(l.saturation, 0, CENTRED, "Saturation");
    ImGui::PopID();
}

// The chosen mask's rows over its working copy.
void chosen_mask(App& app, Mask& copy) {
    ImGui::Dummy(ImVec2(0, 4));
    mask_flags(copy.invert, app.active_mask.overlay_shown);
    // The last branch takes whatever is neither linear nor radial, as in shown_name; a new form
    // would be called a brush in both until it has its own case.
    if (std::holds_alternative<Shape::Linear>(copy.shape.form))
        hint_line("Drag on the photo: full where you press, nothing where you let go.");
    else if (std::holds_alternative<Shape::Radial>(copy.shape.form))
        hint_line("Drag on the photo to draw it from its centre; drag its handles to move or size "
                  "it.");
    else
        hint_line("Paint on the photo; hold Alt to take away. [ and ] size the brush.");
    ImGui::PushID("shape");
    // The pointer leads into the working copy, so the rows edit it in place. A linear mask has no
    // rows here.
    if (auto* r = std::get_if<Shape::Radial>(&copy.shape.form)) {
        rows::setting_row(r->feather, 0.5f, SliderSpec::linear(0, 1), "Feather");
        rows::setting_row(r->angle, 0, SliderSpec::units(-90, 90, 0, "°"), "Angle");
    }
    // Size, feather and flow are the brush's own, kept in app.active_mask; moving them leaves the
    // mask equal to its copy, so nothing is written back.
    if (auto* b = std::get_if<Shape::Brush>(&copy.shape.form)) {
        MaskCanvas& m = app.active_mask;
        rows::setting_row(m.brush_size, 0.05f, SliderSpec::linear(0, 0.5f), "Size");
        // The slider reaches 0, which would leave a brush without extent. The floor of 0.003 is
        // 0.6 pixels on a short side of 200.
        m.brush_size = std::max(m.brush_size, 0.003f);
        rows::setting_row(m.feather, 0.5f, SliderSpec::linear(0, 1), "Feather");
        rows::setting_row(m.flow, 1.0f, SliderSpec::linear(0, 1), "Flow");
        brush_erase_clear(m.erase, b->strokes);
    }
    ImGui::PopID();
    local_rows(copy.settings);
    hint_line("Light settings act on the light before the film, as a filter on the lens would; "
              "print settings on the print, as dodging and burning do.");
}

}  // namespace

// Full at the middle of the top edge, fading to nothing 45% of the way down.
Shape linear_shape() { return Shape{Shape::Linear{{0.5f, 0.0f}, {0.5f, 0.45f}}}; }
// Centred and unturned, with feather 0.5. On a 300 × 200 preview the radii are 60 and 40 pixels,
// both measured by the short side.
Shape radial_shape() { return Shape{Shape::Radial{{0.5f, 0.5f}, {0.3f, 0.2f}, 0, 0.5f}}; }
// No strokes yet, so it covers nothing until painted on.
Shape brush_shape() { return Shape{Shape::Brush{}}; }

std::string shown_name(const Mask& mask) {
    if (!mask.name.empty()) return mask.name;
    if (std::holds_alternative<Shape::Linear>(mask.shape.form)) return "Linear gradient";
    if (std::holds_alternative<Shape::Radial>(mask.shape.form)) return "Radial gradient";
    return "Brush";
}

void delete_mask(App& app, std::size_t index) {
    if (!app.masks || index >= app.masks->size()) return;
    // Renders and history may still hold the old list, so the erase goes through make_mut_masks.
    std::vector<Mask>& list = make_mut_masks(app.masks);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    auto& chosen = app.active_mask.selected;
    // With mask 2 chosen, deleting 0 makes the choice 1, deleting 2 clears it, and deleting 3
    // leaves it at 2.
    if (chosen && *chosen == index)
        chosen.reset();
    else if (chosen && *chosen > index)
        --*chosen;
    app.needs_render = true;
}

bool write_back(App& app, std::size_t index, const Mask& mask) {
    // masks_panel calls this every frame, so without the comparison each frame would change the
    // list and ask for a render.
    if (!app.masks || index >= app.masks->size() || (*app.masks)[index] == mask) return false;
    make_mut_masks(app.masks)[index] = mask;
    app.needs_render = true;
    return true;
}

void masks_panel(App& app) {
    // An empty list stands in for none, so the code below can dereference app.masks.
    if (!app.masks) app.masks = std::make_shared<const std::vector<Mask>>();
    mask_kinds(app.preview.has_value(), app);
    if (app.masks->empty()) {
        hint_line("Change one part of the photo: add a mask, draw it on the photo, then set what "
                  "it does there.");
    } else {
        ImGui::Dummy(ImVec2(0, 4));
        std::optional<std::size_t> pending_delete;
        // The list being drawn stays alive and unchanged while its rows are.
        const auto list = app.masks;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Mask& m = (*list)[i];
            mask_list(m.on, app, i, shown_name(m), app.active_mask.selected == i, pending_delete);
        }
        // At most one delete a frame, done once no row needs its index any more.
        if (pending_delete) delete_mask(app, *pending_delete);
    }
    // Read after the rows and the delete, since both can change the choice; the settings below
    // then belong to the mask chosen now.
    const auto chosen = app.active_mask.selected;
    if (!chosen || *chosen >= app.masks->size()) {
        hint_line("Choose a mask to draw it and set what it does.");
        return;
    }
    Mask copy = (*app.masks)[*chosen];
    chosen_mask(app, copy);
    // One comparison with the listed mask catches a change from any of the rows above.
    write_back(app, *chosen, copy);
}

}  // namespace orvan::masking
