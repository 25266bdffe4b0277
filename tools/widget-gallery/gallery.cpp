// orvan-widgets: the develop inspector's widgets in one window, editing a
// look over a generated photo that is rendered again after every change: a
// panel of setting rows (with the histogram, the focus and its strip of
// previews, a disabled group and a row over a working copy), the knobs, the
// curve editors and the colour wheels. On closing it prints the look's
// values as JSON on standard output, for the window test to check.
//
//     orvan-widgets [--theme orvan_dusk|orvan_day|granite] [--layout FILE]
//
// --layout writes where the widgets lie in the window (JSON: name → [left,
// top, right, bottom]) whenever that changes (a focused row's strip moves
// the rows under it), so a script can point at them, with what the last
// frame saw of the input ("seen pointer": x, y, button; "seen keys": Shift,
// Alt, wheel notches so far), so it can wait for a step to be taken in.

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/panels.h"
#include "app/theme.h"
#include "colour_wheel/colour_wheel.h"
#include "controls.h"
#include "curve/curve.h"
#include "edit/analysis/histogram.h"
#include "edit/pipeline/render.h"
#include "histogram_view/histogram_view.h"
#include "knob/knob.h"
#include "linear_image.h"
#include "platform/fonts.h"
#include "platform/key_presses.h"
#include "platform/wheel.h"
#include "platform/window.h"
#include "rows/row_memory.h"
#include "rows/setting_row.h"
#include "rows/steps.h"
#include "rows/strip.h"
#include "support/atomic_file.h"

namespace orvan {
namespace {

using rows::Row;
using sliders::SliderSpec;

constexpr std::array<Row, 9> LIGHT = {{
    {"Exposure", &EditParams::exposure_ev, SliderSpec::units(-5, 5, 2, " EV")},
    {"Contrast", &EditParams::contrast, SliderSpec::centred(0.25f, 1, 2.5f)},
    {"Highlights", &EditParams::highlights, SliderSpec::centred(-1, 0, 1),
     "Lightroom's Highlights (with the film off): − recovers bright areas, + brightens them"},
    {"Shadows", &EditParams::shadows, SliderSpec::centred(-1, 0, 1),
     "Lightroom's Shadows (with the film off): + opens up dark areas, − deepens them"},
    {"Highlight roll-off", &EditParams::white_point, SliderSpec::log(),
     "0 = off (hard clip at white). Higher = bright areas ease into white sooner and softer, "
     "like film"},
    {"Lights", &EditParams::lights, SliderSpec::centred(-1, 0, 1)},
    {"Whites", &EditParams::whites, SliderSpec::centred(-1, 0, 1)},
    {"Blacks", &EditParams::blacks, SliderSpec::centred(-1, 0, 1)},
    {"Fade", &EditParams::fade, SliderSpec::linear(0, 1)},
}};

constexpr std::array<Row, 4> COLOUR = {{
    {"Temperature", &EditParams::temperature, SliderSpec::centred(-1, 0, 1)},
    {"Tint", &EditParams::tint, SliderSpec::centred(-1, 0, 1)},
    {"Saturation", &EditParams::saturation, SliderSpec::centred(0, 1, 2)},
    {"Vibrance", &EditParams::vibrance, SliderSpec::centred(-1, 0, 1)},
}};

// A scene with sky, foliage, skin and deep shadow, in linear light.
LinearImage sample_photo(std::uint32_t w, std::uint32_t h) {
    LinearImage im = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(w - 1);
            const float v = static_cast<float>(y) / static_cast<float>(h - 1);
            std::array<float, 3> c;
            if (v < 0.45f) {  // sky, brighter towards the sun at the right
                const float sun =
                    std::exp(-((u - 0.8f) * (u - 0.8f) + (v - 0.15f) * (v - 0.15f)) * 30);
                c = {0.18f + 0.9f * sun, 0.30f + 0.85f * sun, 0.62f + 0.6f * sun};
            } else if (u < 0.35f) {  // foliage
                c = {0.05f, 0.12f + 0.05f * std::sin(u * 60), 0.03f};
            } else if (u < 0.65f) {  // a warm wall in light
                c = {0.55f * (1.2f - v), 0.34f * (1.2f - v), 0.22f * (1.2f - v)};
            } else {  // deep shadow
                c = {0.012f, 0.014f, 0.02f};
            }
            float* p = &im.pixels[(std::size_t{y} * w + x) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 1;
        }
    return im;
}

class Gallery final : public platform::Application {
  public:
    Gallery(platform::Services services, std::uint8_t theme,
            std::optional<std::filesystem::path> layout)
        : services_(std::move(services)),
          theme_(theme),
          layout_path_(std::move(layout)),
          photo_(sample_photo(480, 320)),
          small_(photo_.downscale(240)) {
        settings_.exposure_ev = 0.3f;
        settings_.temperature = 0.2f;
        settings_.white_point = 2;
        settings_.red.hue = 0.1f;
        settings_.grade_shadow_hue = 200;
        settings_.grade_shadow_sat = 0.3f;
        settings_.grade_highlight_hue = 40;
        settings_.grade_highlight_sat = 0.2f;
        settings_.tone_curve = {0, 0.21f, 0.5f, 0.79f, 1};
        const std::array<CurvePoint, 4> bent = {{{0, 0.04f}, {0.3f, 0.24f}, {0.7f, 0.78f}, {1, 1}}};
        settings_.curve_master = PointCurve::from_points(bent);
        const std::array<CurvePoint, 3> red = {{{0, 0}, {0.5f, 0.56f}, {1, 1}}};
        settings_.curve_red = PointCurve::from_points(red);
    }

    bool before_frame() override {
        if (fonts::installed()) return false;
        fonts::install();
        return true;
    }

    void update(platform::Frame& frame) override {
        if (!themed_) {
            theme::apply(theme_);
            themed_ = true;
        }
        platform::presses::begin_frame(frame);
        // Before any widget takes it (a claimed notch is no longer the toolkit's).
        wheel_notches_ += platform::wheel::movement().y / platform::wheel::POINTS_PER_NOTCH;
        row_memory::begin_frame(&settings_, frame, ImGui::GetIO().WantTextInput);
        bool changed = false;
        panels::Layout layout;
        layout.left("rows", panels::INSPECTOR_WIDTH, [&] { changed |= rows_panel(); });
        layout.left("knobs", 360, [&] { changed |= knobs_panel(); });
        layout.left("curves", 360, [&] { changed |= curves_panel(); });
        layout.central("preview", theme::page_colour(theme_).u32(),
                       [&] { changed |= preview_panel(); });
        if (changed || !shown_) render();
        if (row_strip()) frame.request_repaint();
        // The strip's space follows the focus once the button is up.
        if (!row_memory::strip_settled()) frame.request_repaint();
        // While a button is held the pointer is read every 30 ms: a drag
        // follows it even when the window is told of a motion late.
        if (ImGui::IsAnyMouseDown()) frame.request_repaint(platform::REPAINT_OPENING);
        // What the frame saw of the pointer, the wheel and the modifiers: a
        // script waits for it before its next step, because the toolkit
        // samples the pointer each frame and a stalled window would skip a
        // state.
        const ImGuiIO& io = ImGui::GetIO();

        layout_["seen pointer"] = {io.MousePos.x, io.MousePos.y, io.MouseDown[0] ? 1.0f : 0.0f, 0};
        layout_["seen keys"] = {io.KeyShift ? 1.0f : 0.0f, io.KeyAlt ? 1.0f : 0.0f, wheel_notches_,
                                0};
        if (layout_ != written_) write_layout();
    }

    void on_exit() override {
        const EditParams& s = settings_;
        std::printf(
            "{\"exposure_ev\": %.4f, \"contrast\": %.4f, \"temperature\": %.4f, \"fade\": %.4f, "
            "\"white_point\": %.4f, \"film_amount\": %.4f, \"grade_global_hue\": %.4f, "
            "\"grade_global_sat\": %.4f, \"show_clipping\": %s, \"copy\": %.4f}\n",
            s.exposure_ev, s.contrast, s.temperature, s.fade, s.white_point, s.film_amount,
            s.grade_global_hue, s.grade_global_sat, show_clipping_ ? "true" : "false", copy_);
    }

  private:
    bool rows_panel() {
        bool changed = false;
        const float w = ImGui::GetContentRegionAvail().x;
        if (histogram_view::histogram_view(w - 22, histogram_, show_clipping_)) {
            show_clipping_ = !show_clipping_;
            changed = true;
        }
        note("histogram");
        ImGui::SameLine();
        ImGui::SmallButton("▸");
        theme::section_heading("LIGHT");
        changed |= table(LIGHT);
        theme::section_heading("COLOUR");
        changed |= table(COLOUR);
        // A mixer band's channel under its short label: the full name is its hover text.
        changed |=
            rows::setting_row(settings_.red.hue, 0, SliderSpec::centred(-1, 0, 1), "Hue").changed;
        note_row("Hue");
        theme::section_heading("FILM (OFF: A DISABLED GROUP)");
        ImGui::BeginDisabled(true);
        rows::setting_row(settings_.film_amount, 0, SliderSpec::linear(0, 1), "Film amount")
            .on_disabled_hover("Choose a film first");
        note_row("Film amount");
        ImGui::EndDisabled();
        theme::section_heading("A WORKING COPY");
        // A mask's settings are edited on a copy that lies elsewhere each frame.
        float copy = copy_;
        rows::setting_row(copy, 0, SliderSpec::centred(-4, 0, 4), "Mask exposure");
        note_row("Mask exposure");
        copy_ = copy;
        return changed;
    }

    // A table of rows, each noted where it lies.
    bool table(std::span<const Row> rows) {
        bool changed = false;
        for (const Row& r : rows) {
            changed |= rows::setting_rows(settings_, std::span<const Row>(&r, 1));
            note_row(r.label);
        }
        return changed;
    }

    void note(std::string_view name) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        layout_[std::string(name)] = {a.x, a.y, b.x, b.y};
    }
    // A row's track and number field, from its rectangle.
    void note_row(std::string_view label) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const rows::steps::Layout l = rows::steps::layout(a, b.x - a.x);
        const std::string name(label);
        layout_[name + " track"] = {l.track.min.x, l.track.min.y, l.track.max.x, l.track.max.y};
        layout_[name + " number"] = {l.number.min.x, l.number.min.y, l.number.max.x,
                                     l.number.max.y};
        layout_[name + " label"] = {l.label.min.x, l.label.min.y, l.label.max.x, l.label.max.y};
    }

    void write_layout() {
        if (!layout_path_) return;
        std::string text = "{";
        for (const auto& [name, r] : layout_)
            text += fmt::format("{}\n  \"{}\": [{}, {}, {}, {}]", text.size() > 1 ? "," : "", name,
                                r[0], r[1], r[2], r[3]);
        text += "\n}\n";
        if (files::write_atomic(*layout_path_, std::string_view(text))) written_ = layout_;
    }

    bool knobs_panel() {
        bool changed = false;
        theme::section_heading("SIMPLE: KNOBS");
        const float d = std::min((ImGui::GetContentRegionAvail().x - 12) / 2, 160.0f);
        changed |=
            knob::knob(settings_.exposure_ev, SliderSpec::units(-3, 3, 1, " EV"), 0, "Exposure", d);
        ImGui::SameLine(0, 12);
        changed |=
            knob::knob(settings_.contrast, SliderSpec::centred(0.25f, 1, 2.5f), 1, "Contrast", d);
        changed |= knob::knob(settings_.temperature, SliderSpec::centred(-1, 0, 1), 0, "Warmth", d);
        ImGui::SameLine(0, 12);
        changed |= knob::knob(settings_.film_amount, SliderSpec::linear(0, 1), 0, "Film", d);
        note("knob Film");
        theme::section_heading("PRINT CURVE");
        changed |= curve::draw(settings_.tone_curve);
        note("print curve");
        ImGui::PushFont(fonts::get(fonts::Family::proportional, 11));
        ImGui::TextDisabled("Drag a point up or down; double-click it to straighten.");
        ImGui::PopFont();
        return changed;
    }

    bool curves_panel() {
        bool changed = false;
        theme::section_heading("TONE CURVE");
        std::array<PointCurve, 4> curves = {settings_.curve_master, settings_.curve_red,
                                            settings_.curve_green, settings_.curve_blue};
        const auto colours = curve::channel_colours();
        curve::curve_channel_row(curves, channel_, colours);
        PointCurve edited = curves[channel_];
        const auto others = curve::other_curve_channels(channel_, curves, colours);
        if (curve::edit_points(edited, colours[channel_], others)) {
            curves[channel_] = edited;
            changed = true;
        }
        note("point curve");
        curve::curve_straighten_row(channel_, curves, changed);
        settings_.curve_master = curves[0];
        settings_.curve_red = curves[1];
        settings_.curve_green = curves[2];
        settings_.curve_blue = curves[3];
        theme::section_heading("COLOUR GRADING");
        const float w = ImGui::GetContentRegionAvail().x;
        colour_wheel::grading_wheels(settings_, w, changed);
        note("wheel Highlights");
        colour_wheel::global_wheel(settings_, w, changed);
        note("wheel Global");
        return changed;
    }

    bool preview_panel() {
        bool changed = false;
        if (preview_) {
            const float w = std::min(ImGui::GetContentRegionAvail().x, 480.0f);
            ImGui::Image(preview_->id(), ImVec2(w, w * 2 / 3));
        }
        theme::section_heading("SPLIT TONING");
        colour_wheel::split_toning_wheels(
            settings_, std::min(ImGui::GetContentRegionAvail().x, 400.0f), changed);
        note("wheel split Highlights");
        return changed;
    }

    void render() {
        LinearImage picture = photo_;
        (void)pipeline::apply_preview(picture, camera_.apply(settings_), nullptr, nullptr);
        histogram_ = Histogram::of(picture, 1);
        if (show_clipping_) picture = histogram::mark_clipping(picture);
        preview_ =
            services_.textures->load("photo", {picture.width, picture.height, picture.to_srgba8()});
        shown_ = true;
    }

    // The strip of previews under the focused setting row, remade when the
    // focused setting or the look changes and no button is held.
    // True when it changed the strip.
    bool row_strip() {
        const row_memory::RowTarget focus = row_memory::focus();
        const auto* target = std::get_if<row_memory::SettingTarget>(&focus);
        if (!target) {
            const bool had = strip_for_.has_value();
            strip_for_.reset();
            row_memory::set_pending(std::nullopt);
            return had;
        }
        if (ImGui::IsAnyMouseDown()) return false;
        if (strip_for_ && strip_for_->first == *target && strip_for_->second == settings_)
            return false;
        const float p = target->spec.position_of(settings_.as_floats()[target->slot]);
        const std::optional<LookB> no_b;
        const strip::PhotoLook look{settings_, no_b, 0, camera_};
        auto cells =
            rows::row_strip(rows::strip_values(target->spec, p), target->slot, target->spec, look,
                            small_, nullptr, nullptr, *services_.textures);
        row_memory::set_pending(row_memory::RowStripOffer{std::move(cells), target->slot});
        strip_for_ = {*target, settings_};
        return true;
    }

    platform::Services services_;
    std::uint8_t theme_;
    std::optional<std::filesystem::path> layout_path_;
    bool themed_ = false;
    EditParams settings_;
    CameraControls camera_;
    LinearImage photo_, small_;
    std::optional<Histogram> histogram_;
    platform::TextureHandle preview_;
    bool shown_ = false;
    bool show_clipping_ = false;
    std::uint32_t channel_ = 0;
    float copy_ = 0;
    std::optional<std::pair<row_memory::SettingTarget, EditParams>> strip_for_;
    std::map<std::string, std::array<float, 4>> layout_, written_;
    float wheel_notches_ = 0;
};

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    std::uint8_t theme = 0;
    std::optional<std::filesystem::path> layout;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--theme")
            theme = orvan::theme::choice_of_text(argv[i + 1]);
        if (std::string_view(argv[i]) == "--layout") layout = argv[i + 1];
    }
    orvan::platform::WindowSettings settings;
    settings.title = "Orvan widgets";
    settings.width = 1480;
    settings.height = 920;
    const int result = orvan::platform::run(settings, [&](orvan::platform::Services services) {
        return std::make_unique<orvan::Gallery>(std::move(services), theme, layout);
    });
    std::fflush(stdout);
    return result;
}
