/*
 * Ties each inspector section to the settings it owns, so that one list serves both to find a
 * change from the look and to undo it. section_controls lists the float slots of a section;
 * section_differs compares them and reset_to_look copies them, both through slot_value. State that
 * is no float, such as camera controls, stock, masks, spots, border and framing, is handled in a
 * switch in each of the two, and those switches have to stay in step. section_reset draws the
 * header row and only reports the click; it changes no setting.
 */
#include "app/develop/sections.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstddef>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "platform/fonts.h"
#include "sliders/colours.h"

namespace orvan::develop {

namespace {

// A slot is a position counted in floats from the start of EditParams, as slot_value reads it:
// with four-byte floats, byte offset 12 is slot 3.
#define SLOT(field) slot_at(offsetof(EditParams, field))

// Appends consecutive slots: first 40 and a count of 3 add 40, 41 and 42.
void add_run(std::vector<std::uint32_t>& out, std::uint32_t first, std::size_t floats) {
    for (std::size_t i = 0; i < floats; ++i) out.push_back(first + static_cast<std::uint32_t>(i));
}

// Whole-number division, so it fits only types made up entirely of floats; leftover bytes would be
// dropped.
constexpr std::size_t floats_of(std::size_t bytes) { return bytes / sizeof(float); }

// Only the float part of the film section. The stock, rating, expiry and process live outside
// EditParams and are compared and reset separately.
std::vector<std::uint32_t> film_slots() {
    return {SLOT(film_amount),  SLOT(push_pull_stops), SLOT(film_softness), SLOT(film_frame),
            SLOT(layer_effect), SLOT(layer_reach),     SLOT(film_silver),   SLOT(film_light),
            SLOT(crossover),    SLOT(crossover_tint),  SLOT(exhaustion)};
}

std::vector<std::uint32_t> light_slots() {
    std::vector<std::uint32_t> s = {SLOT(exposure_ev), SLOT(contrast),    SLOT(shadows),
                                    SLOT(highlights),  SLOT(white_point), SLOT(lights),
                                    SLOT(whites),      SLOT(blacks),      SLOT(fade)};
    // The count 5 is written by hand and has to match the number of floats in tone_curve.
    add_run(s, SLOT(tone_curve), 5);
    for (const std::uint32_t v :
         {SLOT(parametric_shadows), SLOT(parametric_darks), SLOT(parametric_lights),
          SLOT(parametric_highlights), SLOT(parametric_split_1), SLOT(parametric_split_2),
          SLOT(parametric_split_3)})
        s.push_back(v);
    // The four point curves whole, spare floats included, in record order.
    for (const std::uint32_t curve :
         {SLOT(curve_master), SLOT(curve_red), SLOT(curve_green), SLOT(curve_blue)})
        add_run(s, curve, floats_of(sizeof(PointCurve)));
    return s;
}

std::vector<std::uint32_t> colour_slots() {
    std::vector<std::uint32_t> s = {SLOT(temperature), SLOT(tint),         SLOT(vibrance),
                                    SLOT(saturation),  SLOT(color_chrome), SLOT(lightroom_mixer)};
    // Takes eight colour bands in one run starting at red. This relies on red being the first and
    // on the bands lying next to each other in EditParams; a field inserted between them would
    // slip into the run and push the last band partly out.
    add_run(s, SLOT(red), 8 * floats_of(sizeof(ColorBand)));
    for (const std::uint32_t v :
         {SLOT(monochrome), SLOT(gray_red), SLOT(gray_orange), SLOT(gray_yellow), SLOT(gray_green),
          SLOT(gray_aqua), SLOT(gray_blue), SLOT(gray_purple), SLOT(gray_magenta)})
        s.push_back(v);
    // The whole record goes in as floats, so its parts are compared and copied together with the
    // section.
    add_run(s, SLOT(point_colors), floats_of(sizeof(PointColors)));
    for (const std::uint32_t v :
         {SLOT(grade_shadow_hue),    SLOT(grade_shadow_sat),    SLOT(grade_shadow_lum),
          SLOT(grade_midtone_hue),   SLOT(grade_midtone_sat),   SLOT(grade_midtone_lum),
          SLOT(grade_highlight_hue), SLOT(grade_highlight_sat), SLOT(grade_highlight_lum),
          SLOT(grade_global_hue),    SLOT(grade_global_sat),    SLOT(grade_global_lum),
          SLOT(grade_blending),      SLOT(grade_balance),       SLOT(calib_shadow_tint),
          SLOT(calib_red_hue),       SLOT(calib_red_sat),       SLOT(calib_green_hue),
          SLOT(calib_green_sat),     SLOT(calib_blue_hue),      SLOT(calib_blue_sat)})
        s.push_back(v);
    return s;
}

#undef SLOT

// Exact comparison on purpose: the crop edges are fractions of the picture, and the full picture
// is exactly 0, 0, 1, 1. A left edge of 0.01 already counts as framed.
bool neutral_framing(const Framing& f) {
    return f.quarter_turns == 0 && !f.mirrored && f.straighten == 0 && f.crop.left == 0 &&
           f.crop.top == 0 && f.crop.right == 1 && f.crop.bottom == 1;
}

bool slots_differ(Section s, const EditParams& now, const EditParams& own) {
    // Written as "not equal" through ==, so a NaN on either side counts as a difference, even
    // against another NaN.
    for (const std::uint32_t slot : section_controls(s))
        if (!(slot_value(now, slot) == slot_value(own, slot))) return true;
    return false;
}

// No stock record gives an empty optional, which compares equal to the empty result of
// baseline_stock_name and unequal to any name.
std::optional<std::string> stock_in_use_name(const App& app) {
    const StockRef s = app.stock_in_use();
    return s ? std::optional(s->name) : std::nullopt;
}

// The look baseline's stock name, when it holds a stock it loaded.
std::optional<std::string> baseline_stock_name(const App& app) {
    if (!app.look_baseline || !app.look_baseline->stock_name) return std::nullopt;
    // The built-in stock is held as no stock record, as the stock in use is.
    const StockRef& s = app.look_baseline->stock;
    return s ? std::optional(s->name) : std::nullopt;
}

}  // namespace

// The enum value is the index and is not checked, here or in section_hover, so only the twelve
// declared sections may be passed.
std::string_view section_name(Section s) { return SECTION_NAMES[static_cast<std::size_t>(s)]; }
std::string_view section_hover(Section s) { return SECTION_HOVERS[static_cast<std::size_t>(s)]; }

// The order within a list carries no meaning for comparing or copying, but a setting left out is
// neither noticed by section_differs nor put back by reset_to_look. A new EditParams field has to
// be added to its section here.
std::vector<std::uint32_t> section_controls(Section s) {
    using E = EditParams;
    switch (s) {
        case Section::film:
            return film_slots();
        case Section::light:
            return light_slots();
        case Section::colour:
            return colour_slots();
        case Section::lens_filters:
            return {slot_at(offsetof(E, filter_kind)),      slot_at(offsetof(E, filter_hue)),
                    slot_at(offsetof(E, filter_strength)),  slot_at(offsetof(E, grad_nd_stops)),
                    slot_at(offsetof(E, grad_nd_position)), slot_at(offsetof(E, grad_nd_softness)),
                    slot_at(offsetof(E, diffusion_amount)), slot_at(offsetof(E, diffusion_radius)),
                    slot_at(offsetof(E, diffusion_kind)),   slot_at(offsetof(E, diffusion_warmth))};
        case Section::grain_halation:
            return {slot_at(offsetof(E, grain_amount)),    slot_at(offsetof(E, grain_size)),
                    slot_at(offsetof(E, grain_roughness)), slot_at(offsetof(E, halation_amount)),
                    slot_at(offsetof(E, halation_radius)), slot_at(offsetof(E, halation_threshold)),
                    slot_at(offsetof(E, halation_lights))};
        case Section::print_toning:
            // Covers more than the print: split toning, the vignette and the light leak belong to
            // the same section and are reset with it.
            return {slot_at(offsetof(E, print_paper)),
                    slot_at(offsetof(E, print_silver)),
                    slot_at(offsetof(E, print_exposure)),
                    slot_at(offsetof(E, print_contrast)),
                    slot_at(offsetof(E, print_warmth)),
                    slot_at(offsetof(E, print_tint)),
                    slot_at(offsetof(E, print_flash)),
                    slot_at(offsetof(E, print_diffusion)),
                    slot_at(offsetof(E, scan_sharpness)),
                    slot_at(offsetof(E, shadow_hue)),
                    slot_at(offsetof(E, shadow_strength)),
                    slot_at(offsetof(E, highlight_hue)),
                    slot_at(offsetof(E, highlight_strength)),
                    slot_at(offsetof(E, vignette_amount)),
                    slot_at(offsetof(E, vignette_midpoint)),
                    slot_at(offsetof(E, vignette_style)),
                    slot_at(offsetof(E, vignette_roundness)),
                    slot_at(offsetof(E, vignette_feather)),
                    slot_at(offsetof(E, vignette_highlights)),
                    slot_at(offsetof(E, leak_amount)),
                    slot_at(offsetof(E, leak_seed))};
        case Section::detail:
            return {slot_at(offsetof(E, sharpen_amount)),  slot_at(offsetof(E, sharpen_radius)),
                    slot_at(offsetof(E, sharpen_masking)), slot_at(offsetof(E, noise_luma)),
                    slot_at(offsetof(E, noise_chroma)),    slot_at(offsetof(E, texture)),
                    slot_at(offsetof(E, clarity)),         slot_at(offsetof(E, dehaze))};
        case Section::lens_corrections:
            return {slot_at(offsetof(E, lens_profile)), slot_at(offsetof(E, lens_distortion)),
                    slot_at(offsetof(E, lens_vignetting)), slot_at(offsetof(E, lens_ca)),
                    slot_at(offsetof(E, lens_manual_distortion))};
        case Section::masks:
        case Section::spot_removal:
        case Section::frame:
        case Section::look_tools:
            // These sections own no floats. With an empty list slots_differ returns false and the
            // copy loop in reset_to_look does nothing, which leaves them to the switches there.
            return {};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a section added without a case.
    return {};
}

// Reads by position: slot 5 is the four bytes from byte 20. The bytes are copied with memcpy
// because the field is known only by number. A slot past the end gives 0.
float slot_value(const EditParams& settings, std::uint32_t slot) {
    float v = 0;
    if (slot < EditParams::FLOAT_COUNT)
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(&settings) + slot * sizeof(float),
                    sizeof v);
    return v;
}

// The counterpart of slot_value. A slot past the end is ignored, so nothing beyond the record is
// written.
void set_slot_value(EditParams& settings, std::uint32_t slot, float value) {
    if (slot < EditParams::FLOAT_COUNT)
        std::memcpy(reinterpret_cast<unsigned char*>(&settings) + slot * sizeof(float), &value,
                    sizeof value);
}

// Draws a header 32 px high and tells what was clicked. The dot, the RESET text and the reset
// action exist only while changed is true.
HeaderAction section_reset(Section s, bool open, bool changed) {
    const std::string_view name = section_name(s);
    // At least 1 px, because InvisibleButton does not accept a width of zero.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 end(at.x + width, at.y + 32);
    // The last 60 px of the row: for a row from x 10 to x 310 this is 250 to 310.
    const ImRect reset_area(ImVec2(end.x - 60, at.y), end);

    // Every header uses the same button label, so the section name is what makes its ID unique.
    ImGui::PushID(name.data(), name.data() + name.size());
    // One button for the row; its RESET part is told by where the click
    // landed, so the two never both take a click.
    const bool clicked = ImGui::InvisibleButton("header", ImVec2(width, 32));
    // Refers to the item submitted last, so it must come right after the button and before any
    // other widget.
    const bool hovered = ImGui::IsItemHovered();
    const ImGuiIO& io = ImGui::GetIO();
    // While nothing has changed this stays false, and a click at the right end toggles the section
    // like the rest of the row.
    const bool over_reset = changed && hovered && reset_area.Contains(io.MousePos);
    ImGui::PopID();

    const theme::Palette& p = theme::current();
    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const float mid = at.y + 16;
    // Comes before the texts because the draw list paints in call order; later it would cover
    // them.
    if (hovered) d->AddRectFilled(at, end, sliders::styled(p.hovered_fill.u32()));
    {
        const std::string_view arrow = open ? "▾" : "▸";
        ImFont* mono = fonts::get(fonts::Family::monospace, 12);
        // Measured to centre the arrow on the row: with mid at 116 and a height of 14 the text
        // starts at 109.
        const ImVec2 size =
            mono->CalcTextSizeA(12, FLT_MAX, 0, arrow.data(), arrow.data() + arrow.size());
        d->AddText(mono, 12, ImVec2(at.x + 8, mid - size.y / 2), c.text, arrow.data(),
                   arrow.data() + arrow.size());
    }
    ImFont* heading = theme::semibold_heading(13.5f);
    const ImVec2 name_size =
        heading->CalcTextSizeA(13.5f, FLT_MAX, 0, name.data(), name.data() + name.size());
    d->AddText(heading, 13.5f, ImVec2(at.x + 24, mid - name_size.y / 2), c.strong_text, name.data(),
               name.data() + name.size());
    if (changed) {
        // Placed after the measured name: with a name 80 px wide the centre is 24 + 80 + 9 = 113
        // px from the left edge.
        d->AddCircleFilled(ImVec2(at.x + 24 + name_size.x + 9, mid), 3, c.accent);
        const std::string_view reset = "RESET";
        ImFont* mono = fonts::get(fonts::Family::monospace, 11);
        const ImVec2 size =
            mono->CalcTextSizeA(11, FLT_MAX, 0, reset.data(), reset.data() + reset.size());
        // Right-aligned by its measured width, with its right end 8 px from the edge; it brightens
        // only while the pointer is over the reset area.
        d->AddText(mono, 11, ImVec2(end.x - 8 - size.x, mid - size.y / 2),
                   over_reset ? c.strong_text : c.text, reset.data(), reset.data() + reset.size());
    }
    d->AddLine(ImVec2(at.x, end.y - 0.5f), ImVec2(end.x, end.y - 0.5f), c.line, 1);

    // Decided before the toggle below, since the one button reports both kinds of click.
    if (clicked && over_reset) return HeaderAction::reset;
    if (over_reset) {
        ImGui::SetTooltip("Back to the look's own settings for this section");
    } else if (hovered) {
        widgets::hover_text(section_hover(s));
    }
    return clicked ? HeaderAction::toggle : HeaderAction::none;
}

bool film_differs_from_look(const App& app) {
    const bool names_differ = stock_in_use_name(app) != baseline_stock_name(app);
    // With the film off and no look named, a different stock does not count. Film at 0 and an
    // empty look name give false; the same stocks with film at 0.5 give true.
    return names_differ && (app.settings.film_amount > 0 || !app.look_name.empty());
}

// Floats are compared first, as they cover most sections in one step. The switch then adds what
// lies outside EditParams; sections without such state end in the default.
bool section_differs(Section s, const App& app, const EditParams& own,
                     const CameraControls& own_camera) {
    if (slots_differ(s, app.settings, own)) return true;
    const CameraControls& c = app.camera_controls;
    switch (s) {
        case Section::film:
            return c.rating_thirds != own_camera.rating_thirds || c.expired != own_camera.expired ||
                   c.process != own_camera.process || film_differs_from_look(app);
        case Section::masks:
            // Compared with having none, not with the look: a null list and an empty one both
            // count as unchanged.
            return app.masks && !app.masks->empty();
        case Section::spot_removal:
            return app.spots && !app.spots->empty();
        case Section::lens_filters:
            return c.filter != own_camera.filter || c.effect != own_camera.effect;
        case Section::print_toning:
            // The border is measured against a default Border, the same value reset_to_look
            // writes.
            return c.toner != own_camera.toner || !(app.border == Border{});
        case Section::frame:
            return !neutral_framing(app.framing);
        default:
            return false;
    }
}

// Copies the section's own floats back, then the state outside EditParams that section_differs
// looks at for the same section.
void reset_to_look(Section s, App& app, const EditParams& own, const CameraControls& own_camera) {
    // Has to be asked before the loop, which overwrites film_amount. With film at 0.8, an own
    // value of 0 and no look name, the answer afterwards would be false and the other stock would
    // stay.
    const bool film_differed = s == Section::film && film_differs_from_look(app);
    // Copies every slot, not just the changed ones, so the floats match the look's own whatever
    // they held before.
    for (const std::uint32_t slot : section_controls(s))
        set_slot_value(app.settings, slot, slot_value(own, slot));
    CameraControls& c = app.camera_controls;
    switch (s) {
        case Section::film:
            c.rating_thirds = own_camera.rating_thirds;
            c.expired = own_camera.expired;
            c.process = own_camera.process;
            if (film_differed) {
                // A baseline that names a stock gets it back as the look's stock, name and record
                // together, and the flag makes it the one to use. The record may be null, which
                // stands for the built-in stock.
                if (app.look_baseline && app.look_baseline->stock_name) {
                    app.look_stock =
                        NamedStock{*app.look_baseline->stock_name, app.look_baseline->stock};
                    app.use_look_stock = true;
                } else {
                    // The baseline names no stock, so both the look's stock and the own one are
                    // cleared, along with the own one's name.
                    app.look_stock.reset();
                    app.stock.reset();
                    app.stock_name.reset();
                }
            }
            break;
        case Section::masks:
            // A new empty list replaces the pointer. The old vector is const and shared, so
            // another holder keeps its list unchanged. The canvas state is renewed too, as it
            // belonged to masks that are gone.
            app.masks = std::make_shared<const std::vector<Mask>>();
            app.active_mask = MaskCanvas{};
            break;
        case Section::spot_removal:
            // Same pattern as the masks: a fresh empty list, and the tool starts over with it.
            app.spots = std::make_shared<const std::vector<Spot>>();
            app.spot_tool_active = SpotTool{};
            break;
        case Section::lens_filters:
            c.filter = own_camera.filter;
            c.effect = own_camera.effect;
            break;
        case Section::print_toning:
            c.toner = own_camera.toner;
            app.border = Border{};
            break;
        case Section::frame:
            app.framing = Framing{};
            break;
        default:
            break;
    }
    // Set even when nothing differed, so each call leads to a render and a new status line.
    app.needs_render = true;
    app.status = fmt::format("{} back to the look's own", section_name(s));
}

// Gives temperature, exposure, saturation and contrast as slots, in the same numbering slot_value
// and set_slot_value use, so the axes keep pointing at the right fields when EditParams is
// rearranged.
NineWaysAxes strip_controls() {
    return {{{slot_at(offsetof(EditParams, temperature)), 1, 0},
             {slot_at(offsetof(EditParams, exposure_ev)), 1, 0},
             {slot_at(offsetof(EditParams, saturation)), 1, 0},
             {slot_at(offsetof(EditParams, contrast)), 1, 0}}};
}

}  // namespace orvan::develop
