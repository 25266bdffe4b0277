/*
 * Draws labelled dial groups for the camera page and the row of buttons that picks what the test
 * strip compares. The dials edit the photo's camera controls in place; a turned dial then passes
 * its subject to touch_strip_subject, which may switch a visible strip over to it. The button row
 * sets the same active_tool directly. On either path a new subject gets a fresh first rating and a
 * cleared page start.
 */
#include "camera_back/groups.h"

#include <imgui.h>

#include <array>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "camera_back/dials.h"
#include "edit/settings/dials.h"
#include "platform/fonts.h"

namespace orvan {

// While the strip is shown, turning the dial of another subject moves the strip to it and asks for
// a render. Turning the dial already compared leaves the first rating and the page as they are;
// with the strip hidden only last_touched changes.
void App::touch_strip_subject(const ToolId& subject) {
    strip.last_touched = subject;
    if (strip_shown && active_tool != subject) {
        active_tool = subject;
        strip.first_rating = controls::test_strip_first_rating(camera_controls.rating_thirds);
        strip.page_start.reset();
        needs_render = true;
    }
}

}  // namespace orvan

namespace orvan::camera_back {

namespace {

ToolId dial_subject(CameraDial dial) {
    return ToolId{StripKind::camera_dial, static_cast<std::uint8_t>(dial), 0};
}

void heading(std::string_view text) {
    ImGui::PushFont(fonts::get(fonts::Family::monospace, fonts::text_sizes().monospace));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
    // The end pointer is passed because a string_view need not end in a null.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace

bool rating_group(App& app) {
    const float box = app.film_speed();
    const bool film_on = app.settings.film_amount > 0;
    ImGui::Dummy(ImVec2(6, 0));
    ImGui::SameLine(0, 0);
    ImGui::BeginGroup();
    heading("RATING");
    const bool changed = rating_dial(app.camera_controls.rating_thirds, box);
    if (changed) app.touch_strip_subject(dial_subject(CameraDial::rating));
    if (!film_on && app.camera_controls.rating_thirds != 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::current().warning.vec4());
        ImGui::TextUnformatted("needs Film amount > 0");
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    return changed;
}

// The flag is set to true or left alone, so a change an earlier group reported survives.
void expired_group(App& app, bool& changed) {
    ImGui::BeginGroup();
    heading("EXPIRED");
    if (expired_dial(app.camera_controls.expired)) {
        changed = true;
        app.touch_strip_subject(dial_subject(CameraDial::expired));
    }
    ImGui::EndGroup();
}

void toner_group(App& app, bool& changed) {
    ImGui::BeginGroup();
    heading("TONER");
    if (toner_dial(app.camera_controls.toner)) {
        changed = true;
        app.touch_strip_subject(dial_subject(CameraDial::toner));
    }
    ImGui::EndGroup();
}

bool test_strip_row(App& app) {
    struct Button {
        std::string_view label;
        std::optional<ToolId> subject;
    };
    const std::array<Button, 9> buttons = {{
        {"Off", std::nullopt},
        {"Rating", dial_subject(CameraDial::rating)},
        {"Filter", dial_subject(CameraDial::filter)},
        {"Process", dial_subject(CameraDial::process)},
        {"Expired", dial_subject(CameraDial::expired)},
        {"Effect", dial_subject(CameraDial::effect)},
        {"Toner", dial_subject(CameraDial::toner)},
        {"Stock", ToolId{StripKind::stocks, 0, 0}},
        {"Preset", ToolId{StripKind::presets, 0, 0}},
    }};
    const std::optional<ToolId> before = app.active_tool;
    ImGui::PushID("test_strip_row");
    bool first = true;
    for (const Button& b : buttons) {
        // Two empty optionals compare equal, so "Off" is the one marked while no tool is active.
        if (widgets::wrapping_choice(b.label, app.active_tool == b.subject, first))
            app.active_tool = b.subject;
        first = false;
    }
    ImGui::PopID();
    // Choosing the button already selected ends here, which keeps the strip's page and visibility.
    if (app.active_tool == before) return false;
    app.strip_shown = false;
    app.strip.first_rating = controls::test_strip_first_rating(app.camera_controls.rating_thirds);
    app.strip.page_start.reset();
    return true;
}

}  // namespace orvan::camera_back
