/*
 * Draws the inspector's section bodies in two arrangements and turns what they report into changes
 * of the application object. The stack walks ALL_SECTIONS, draws each header through section_reset
 * and hands an open section to its body; the paged form picks its bodies by App::inspector_page
 * instead. Both expect an ImGui window already begun and keep nothing here between frames: the
 * open flags, the current page and the values live in App. Render requests travel through
 * App::needs_render, which camera_section also borrows to find out whether a body changed
 * something.
 */
#include "app/develop/stack.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#include "app/app.h"
#include "app/develop/bodies.h"
#include "app/develop/sections.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "camera_back/dials.h"
#include "camera_back/groups.h"
#include "platform/fonts.h"
#include "rows/choice_row.h"
#include "sliders/colours.h"

namespace orvan::develop {

namespace {

// The dial's enum value is the index within the camera_dial kind, so two dials never share a strip
// subject.
ToolId dial_subject(CameraDial dial) {
    return ToolId{StripKind::camera_dial, static_cast<std::uint8_t>(dial), 0};
}

// A camera-control choice row of the stack, touching the strip subject of
// its dial and asking for a render when it changed.
template <class Row>
void camera_row(App& app, CameraDial dial, Row row) {
    // The row edits the controls in place and returns whether it did. Going on for an untouched
    // row would ask for a render in each frame it is drawn.
    if (!row(app.camera_controls)) return;
    app.touch_strip_subject(dial_subject(dial));
    app.needs_render = true;
}

void lens_filters_body(App& app) {
    camera_row(app, CameraDial::filter, [](CameraControls& c) { return choice_rows::filter(c); });
    camera_row(app, CameraDial::effect,
               [](CameraControls& c) { return choice_rows::effect(c, "Front slot"); });
    filters_section(app);
}

// Only the toner is a camera control here and goes through camera_row; the other bodies ask for
// their renders themselves.
void print_toning_body(App& app) {
    camera_row(app, CameraDial::toner, [](CameraControls& c) { return choice_rows::toner(c); });
    print_section(app);
    split_toning_section(app);
    vignette_section(app);
    leak_section(app);
    border_section(app);
}

// There is no default case: a section added to ALL_SECTIONS needs a case here, or it opens to an
// empty body.
void body(Section s, App& app) {
    switch (s) {
        case Section::film:
            film_picker::section(app);
            break;
        case Section::light:
            light_section(app);
            break;
        case Section::colour:
            colour_section(app);
            break;
        case Section::masks:
            masking::masks_panel(app);
            break;
        case Section::spot_removal:
            spotting::spot_removal_panel(app);
            break;
        case Section::lens_filters:
            lens_filters_body(app);
            break;
        case Section::grain_halation:
            grain_section(app);
            halation_section(app);
            break;
        case Section::print_toning:
            print_toning_body(app);
            break;
        case Section::detail:
            presence_section(app);
            break;
        case Section::lens_corrections:
            lens_section(app);
            break;
        case Section::frame:
            crop_section(app);
            break;
        case Section::look_tools:
            look_tools_section(app);
            break;
    }
}

void dial_group_row(App& app, bool& changed) {
    // Side by side where both fit, else one under the other.
    camera_back::expired_group(app, changed);
    // Measures the last item drawn, so this has to follow expired_group directly; a widget in
    // between would change the width tested.
    widgets::same_line_if_fits(ImGui::GetItemRectSize().x);
    camera_back::toner_group(app, changed);
}

}  // namespace

// The rows run in both cases. ImGui nests disabled scopes, so a group with `enabled` true inside a
// disabled one stays disabled.
void enabled_group(bool enabled, const std::function<void()>& rows) {
    ImGui::BeginDisabled(!enabled);
    rows();
    ImGui::EndDisabled();
}

void page(App& app, const EditParams& own, const CameraControls& own_camera) {
    for (const Section s : ALL_SECTIONS) {
        const auto i = static_cast<std::size_t>(s);
        // Read before the header can toggle the stored flag, so the arrow and the body of one
        // frame agree.
        const bool open = app.open_sections[i];
        const float top = ImGui::GetCursorScreenPos().y;
        // Compared before a RESET can act: the dot of that frame still shows, while the body below
        // already has the restored values.
        const bool differs = section_differs(s, app, own, own_camera);
        if (s == Section::frame && app.scroll_to_frame) {
            // CROP opened it: its header goes to the top of the panel.
            ImGui::SetScrollHereY(0.0f);
            // The request is good for one frame; left standing, it would pull the panel back to
            // this header on each frame.
            app.scroll_to_frame = false;
            app.scrolling_to_frame = true;
        }
        switch (section_reset(s, open, differs)) {
            case HeaderAction::toggle:
                app.open_sections[i] = !app.open_sections[i];
                // The body shows from the next frame: ask for it, even
                // when no more input comes.
                if (app.services.waker) app.services.waker->wake();
                break;
            case HeaderAction::reset:
                reset_to_look(s, app, own, own_camera);
                break;
            case HeaderAction::none:
                break;
        }
        // From here on only open sections count: a closed one's in-sight flag is left as it was.
        if (!open) continue;
        ImGui::Dummy(ImVec2(0, 4));
        const std::string_view name = section_name(s);
        // Bodies can use equal widget labels, so the section's name keeps their ids apart. The
        // two-pointer form is used because a string_view need not end in a null.
        ImGui::PushID(name.data(), name.data() + name.size());
        body(s, app);
        ImGui::PopID();
        // Header and body, as far as the panel's width: in sight when any
        // of it lies inside the scroll view.
        const ImVec2 left(ImGui::GetWindowPos().x, top);
        // Read after the body, when the cursor stands at its lower edge, and before the spacer,
        // which is not part of the section.
        const ImVec2 right(left.x + ImGui::GetWindowWidth(), ImGui::GetCursorScreenPos().y);
        app.sections_in_sight[i] = ImGui::IsRectVisible(left, right);
        ImGui::Dummy(ImVec2(0, 12));
    }
}

// Changes come back in two ways: the rating group and the dials return them, the groups of
// dial_group_row set `changed` through the reference.
bool camera_page(App& app) {
    bool changed = false;
    theme::section_heading("Camera");
    const float width = ImGui::GetContentRegionAvail().x;
    // At 439 points the dial groups begin a line of their own; from 440 they continue on the
    // rating group's line.
    if (width < 440) {
        changed |= camera_back::rating_group(app);
        dial_group_row(app, changed);
    } else {
        changed |= camera_back::rating_group(app);
        ImGui::SameLine();
        dial_group_row(app, changed);
    }
    CameraControls& c = app.camera_controls;
    theme::section_heading("Filter");
    if (camera_back::filter_dial(c.filter)) {
        changed = true;
        app.touch_strip_subject(dial_subject(CameraDial::filter));
    }
    theme::section_heading("Effect filter");
    if (camera_back::effect_dial(c.effect)) {
        changed = true;
        app.touch_strip_subject(dial_subject(CameraDial::effect));
    }
    theme::section_heading("Process");
    if (camera_back::process_dial(c.process)) {
        changed = true;
        app.touch_strip_subject(dial_subject(CameraDial::process));
    }
    if (widgets::row_button("Reset camera", {.small = true})) {
        // `c` is a reference, so this overwrites the application's controls, those of the rating
        // and toner groups included.
        c = CameraControls{};
        changed = true;
    }
    theme::section_heading("Test strip");
    // With |= the call is made in any case; a short-circuiting || would leave these rows undrawn
    // in the frame of a change.
    changed |= camera_back::test_strip_row(app);
    changed |= app.view_mode_hints();
    if (changed) app.needs_render = true;
    return changed;
}

bool camera_section(App& app) {
    // The flag serves as a probe: cleared here, it shows afterwards whether a body raised it. With
    // a request pending and a page left alone, the function returns false and the flag ends up
    // true again.
    const bool asked_before = app.needs_render;
    app.needs_render = false;
    bool changed = false;
    const auto i = static_cast<std::size_t>(app.inspector_page);
    // A value beyond the page names would match no case and leave the page blank, so it is drawn
    // as CAMERA; inspector_page itself stays as it is.
    switch (i < PAGE_NAMES.size() ? app.inspector_page : InspectorPage::CAMERA) {
        case InspectorPage::CAMERA:
            changed = camera_page(app);
            break;
        case InspectorPage::FRAME:
            crop_section(app);
            break;
        case InspectorPage::LIGHT:
            light_section(app);
            break;
        case InspectorPage::COLOUR:
            colour_section(app);
            break;
        case InspectorPage::FILM:
            film_picker::section(app);
            print_section(app);
            halation_section(app);
            break;
        case InspectorPage::FILTERS:
            filters_section(app);
            break;
        case InspectorPage::EFFECTS:
            split_toning_section(app);
            vignette_section(app);
            grain_section(app);
            leak_section(app);
            border_section(app);
            break;
        case InspectorPage::DETAIL:
            presence_section(app);
            lens_section(app);
            break;
        case InspectorPage::LOOKS:
            look_tools_section(app);
            break;
    }
    // The bodies ask for a render themselves; that is their change.
    changed |= app.needs_render;
    app.needs_render = asked_before || app.needs_render;
    return changed;
}

float tab_name_width(InspectorPage page) {
    // Font and size must match those in page_tabs. A name 40 wide needs a tab of 40 + 2 × 3 = 46
    // to stay uncut.
    return widgets::text_width(fonts::get(fonts::Family::monospace, 12), 12, page_name(page));
}

void page_tabs(App& app, std::span<const InspectorPage> pages, float width, float height,
               float gap) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, ImGui::GetStyle().ItemSpacing.y));
    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    ImFont* mono = fonts::get(fonts::Family::monospace, 12);
    bool first = true;
    for (const InspectorPage p : pages) {
        if (!first) ImGui::SameLine();
        first = false;
        const std::string_view name = page_name(p);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushID(name.data(), name.data() + name.size());
        // ImGui asserts on an invisible button of zero size, hence the minimum of 1; the fills
        // below use the size as given.
        const bool clicked =
            ImGui::InvisibleButton("tab", ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        // Taken before the click is handled, so the clicked tab is drawn as current from the next
        // frame, which the waker below asks for.
        const bool current = app.inspector_page == p;
        const ImVec2 end(at.x + width, at.y + height);
        if (current)
            d->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_Header));
        else if (hovered)
            d->AddRectFilled(at, end, c.hovered_fill);
        const std::string shown = widgets::cut_to_width(mono, 12, name, width - 2 * TAB_PADDING);
        const ImVec2 s = mono->CalcTextSizeA(12, FLT_MAX, 0, shown.c_str());
        // Centred by the width of the text as cut: in a tab 60 wide, a text of 40 starts 10 in.
        d->AddText(mono, 12, ImVec2(at.x + (width - s.x) / 2, at.y + (height - s.y) / 2),
                   current ? c.strong_text : c.weak_text, shown.c_str());
        if (hovered && shown != name) widgets::hover_text(name);
        if (clicked && !current) {
            app.inspector_page = p;
            if (app.services.waker) app.services.waker->wake();
        }
    }
    ImGui::PopStyleVar();
}

}  // namespace orvan::develop
