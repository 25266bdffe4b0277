/*
 * Draws the format and size choices of the export dialog and writes each click or typed value
 * straight into the App's export settings. The controls of a section come first and its hint last,
 * so the hint already follows a choice made in the same frame. For one photo the hint repeats the
 * steps of an export in numbers: turn, crop, scale, then border. For several photos it only states
 * the rule, since their sizes differ. The choice rows share one template that compares the stored
 * value with each button's.
 */
#include "app/dialogs/export_options.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "app/app.h"
#include "app/dialogs/modal.h"
#include "app/full_size.h"
#include "app/theme.h"
#include "interchange/exif_writer.h"
#include "interchange/export.h"

namespace orvan::dialogs {

namespace {

template <class T>
using Choice = ExportChoice<T>;

constexpr std::array<Choice<SizeKind>, 3> SIZE_CHOICES = {{
    {"Regular", SizeKind::full, "Every pixel the photo has"},
    {"Smaller", SizeKind::smaller, "For the web, messages and social media"},
    {"Bigger", SizeKind::bigger,
     "For large prints. Draws new pixels between the photo's own: smooth, but it can't add "
     "detail the camera didn't catch."},
}};
// These factors are exact as floats, so the equality test in choice_row finds the chosen one
// again.
constexpr std::array<Choice<float>, 4> SCALE_CHOICES = {{
    {"1.5×", 1.5f, {}},
    {"2×", 2.0f, {}},
    {"3×", 3.0f, {}},
    {"4×", 4.0f, {}},
}};
// The field below the row can hold other values: at 2500 no button is marked.
constexpr std::array<Choice<std::uint32_t>, 4> LONG_EDGE_CHOICES = {{
    {"1080", 1080, "Social media"},
    {"2048", 2048, "Web pages and sharing"},
    {"3000", 3000, "Prints to about 25 cm (10 in), and big screens"},
    {"4K", 3840, "A 4K screen or TV"},
}};

// A row of selectable buttons that wraps at the body's edge; a click sets
// the value. Exact equality marks the chosen one.
template <class T>
void choice_row(std::span<const Choice<T>> choices, T& value) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Taken before the first button, while the cursor is still at the row's start; later the free
    // width would be measured from another place.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice<T>& c = choices[i];
        const std::string label(c.label);
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        if (i > 0) {
            // Stays on the line first, to learn where the button would begin, and breaks only if
            // it would cross the edge. With the edge at 308, a start at 250, text 50 wide and
            // padding of 6 a side, it would end at 312 and so wraps.
            ImGui::SameLine();
            if (ImGui::GetCursorPosX() + size.x + 2 * style.FramePadding.x > right)
                ImGui::NewLine();
        }
        ImGui::PushID(static_cast<int>(i));
        const ImVec2 framed(size.x + 2 * style.FramePadding.x, size.y + 2 * style.FramePadding.y);
        if (ImGui::Selectable(label.c_str(), value == c.value, 0, framed)) value = c.value;
        if (!c.hover.empty()) hover_text(c.hover);
        ImGui::PopID();
    }
}

std::uint32_t saturate(double v) {
    // Written as a negation so that NaN gives 0 too, like zero and negative values. Converting a
    // double outside the integer's range is undefined, hence both limits.
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

// A cropped side: rounded, then kept between 1 and the side before cropping.
std::uint32_t cropped(std::uint32_t side, float fraction) {
    // A side of 4000 and a fraction of 0.25 give 1000; a fraction of 0 gives 1, and one above 1
    // gives the whole side.
    const std::uint32_t v = saturate(std::round(static_cast<double>(side) * fraction));
    // The upper bound is at least 1 because clamp needs its bounds in order, even for a side of 0.
    return std::clamp(v, std::uint32_t{1}, std::max(side, std::uint32_t{1}));
}

}  // namespace

std::string export_size_hint(const ExportSettings& settings, bool several,
                             std::array<std::uint32_t, 2> photo_size, const Framing& framing,
                             const Border& border) {
    if (several) {
        switch (settings.size) {
            case SizeKind::smaller:
                return fmt::format("Each photo at most {} pixels along its long edge",
                                   settings.long_edge);
            case SizeKind::bigger:
                return fmt::format("Each photo {}× as wide and high", settings.times);
            case SizeKind::full:
                break;
        }
        return "Each photo at its own size";
    }
    auto [w, h] = photo_size;
    // An odd number of quarter turns swaps the sides, and this comes before the crop because the
    // crop's fractions apply to the turned picture: 6000 × 4000 turned once is cropped as 4000 ×
    // 6000.
    if (framing.quarter_turns % 2 == 1) std::swap(w, h);
    const CropRect& c = framing.crop;
    const std::uint32_t cw = cropped(w, c.right - c.left), ch = cropped(h, c.bottom - c.top);
    photo_export::OutputSize choice = photo_export::Full{};
    if (settings.size == SizeKind::smaller) choice = photo_export::LongEdge{settings.long_edge};
    if (settings.size == SizeKind::bigger) choice = photo_export::Times{settings.times};
    // The first size is the picture without its border, the second with it. The line shows the
    // framed size, while the notes below compare the picture alone with the crop.
    const auto [iw, ih] = photo_export::output_size(choice, border, cw, ch);
    const auto [fw, fh] = Border::framed_size(border, iw, ih);
    // The density the file is written with.
    const auto cm = [](std::uint32_t px) { return px / double(kPrintPixelsPerInch) * 2.54; };
    std::string line =
        fmt::format("{} × {} pixels · prints to {:.0f} × {:.0f} cm", fw, fh, cm(fw), cm(fh));
    // Shown when the width falls more than two pixels short of the one asked for. A crop 5000 wide
    // at 3× asks for 15000: 14998 passes as rounding, 14997 brings the note. The 64-bit sums can't
    // wrap at large sizes.
    if (settings.size == SizeKind::bigger &&
        std::uint64_t{iw} + 2 <
            static_cast<std::uint64_t>(static_cast<double>(cw) * settings.times))
        line += "\nThe biggest Orvan makes of this photo.";
    if (settings.size == SizeKind::smaller && iw == cw && ih == ch)
        line += "\nThe photo isn't bigger than that: it stays as it is.";
    return line;
}

void export_format_section(App& app) {
    ExportSettings& e = app.export_settings;
    theme::section_heading("Format");
    // The type is spelled out because template deduction doesn't turn an array into a span.
    choice_row<FileKind>(EXPORT_FILE_KINDS, e.kind);
    if (e.kind == FileKind::jpeg) {
        // The slider reads its limits through untyped pointers, so they must have the same 8-bit
        // type as the quality.
        const std::uint8_t lowest = 50, highest = 100;
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.6f);
        ImGui::SliderScalar("Quality", ImGuiDataType_U8, &e.quality, &lowest, &highest, "%u",
                            ImGuiSliderFlags_AlwaysClamp);
        hover_text("95 looks the same as the original; 80 is about half the file.");
    }
    // Picks by position, so the order of EXPORT_FILE_KINDS must stay JPEG, PNG, TIFF.
    const std::string_view note = e.kind == FileKind::jpeg  ? EXPORT_FILE_KINDS[0].hover
                                  : e.kind == FileKind::png ? EXPORT_FILE_KINDS[1].hover
                                                            : EXPORT_FILE_KINDS[2].hover;
    hint(note);
}

void long_edge_field(std::uint32_t& long_edge) {
    const std::uint32_t lowest = 320, highest = 20000;
    ImGui::SetNextItemWidth(120);
    // A click that does not drag starts typing, as the hover text says;
    // only for this field, the other drag values keep the toolkit's way.
    ImGuiIO& io = ImGui::GetIO();
    const bool click_types = io.ConfigDragClickToInputText;
    io.ConfigDragClickToInputText = true;
    ImGui::DragScalar("##long_edge", ImGuiDataType_U32, &long_edge, 8.0f, &lowest, &highest,
                      "%u px", ImGuiSliderFlags_AlwaysClamp);
    // Put back at once, since the setting holds for the whole toolkit.
    io.ConfigDragClickToInputText = click_types;
    hover_text("The long edge, with the border: drag, or click to type");
}

void export_size_section(App& app, bool several) {
    ExportSettings& e = app.export_settings;
    theme::section_heading("Size");
    choice_row<SizeKind>(SIZE_CHOICES, e.size);
    if (e.size == SizeKind::bigger) choice_row<float>(SCALE_CHOICES, e.times);
    if (e.size == SizeKind::smaller) {
        choice_row<std::uint32_t>(LONG_EDGE_CHOICES, e.long_edge);
        long_edge_field(e.long_edge);
    }
    // A copy, so that setting the speed for the hint leaves the App's border alone.
    Border border = app.border;
    border.iso = full_size::printed_speed(app.film_speed());
    hint(export_size_hint(e, several, app.photo_size, app.framing, border));
}

}  // namespace orvan::dialogs
