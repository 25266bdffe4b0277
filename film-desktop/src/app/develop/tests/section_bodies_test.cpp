// The inspector's section bodies drawn headlessly over an application: the
// spec every row shows with its stated range and reset, the enabled groups
// as the film, the stock, the paper and the vignette decide them, the
// choices read from their floats and selected by exact equality, and Auto
// (Ctrl+U) adding its changes into look A.

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/auto_adjust.h"
#include "app/develop/bodies.h"
#include "app/develop/colour.h"
#include "app/develop/filters.h"
#include "app/develop/light.h"
#include "app/lens_profile.h"
#include "app/tests/app_fixture.h"
#include "edit/analysis/auto.h"
#include "film/stock.h"
#include "platform/key_presses.h"
#include "platform/ui_memory.h"
#include "rows/row_memory.h"

namespace orvan::testing_app {
namespace {

using sliders::SliderSpec;
using Body = std::function<void(App&)>;
using Prepare = std::function<void(App&)>;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The commonest slider of the sections: from -1 to 1 with its neutral point at 0.
constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);
// A Right arrow press without modifiers, which moves a focused, enabled row by one step.
const platform::KeyEvent RIGHT{SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, false, 0};

// Gives the index of a float from its byte distance to the start of the record: a field 12 bytes
// in is slot 3. The field must belong to the very record passed as `s`, or the distance means
// nothing.
std::uint32_t slot_of(const EditParams& s, const float& field) {
    return static_cast<std::uint32_t>(reinterpret_cast<const char*>(&field) -
                                      reinterpret_cast<const char*>(&s)) /
           4;
}

// Starts from the built-in slide film and replaces only kind, base and, on request, the print, so
// a negative made here shares its other values with the slide. A base above 0 stands for a film
// that reflects light from its base.
StockRef stock_of(FilmKind kind, bool measured_print, float base = 0) {
    FilmStock s = FilmStock::built_in_slide();
    s.kind = kind;
    if (measured_print) s.print = MeasuredPrint::caravan_400;
    s.base = base;
    return std::make_shared<const FilmStock>(std::move(s));
}

// Draws one body at a time and then asks the row memory what was shown. draw makes a frame, steps
// tells whether a row reacts to a key, and shown_spec reads the spec a row was drawn with.
class BodiesTest : public AppTest {
  protected:
    // Made on first use, so a test can set up its application by calling this or start over with
    // fresh.
    App& app() { return app_ ? *app_ : make(); }
    // A new application in a new GUI context: no row of an earlier one is
    // remembered.
    App& fresh() {
        // The application goes before its GUI context is replaced, and the new one is made only
        // when the new context stands. References to the earlier application end here.
        drop_app();
        gui_ = std::make_unique<platform::HeadlessGui>(1480, 920);
        return make();
    }

    // One desktop frame of a body in the inspector's 360-point panel, after
    // the row memory's preparation; `focus` takes the row focus first.
    void draw(const Body& body, std::vector<platform::KeyEvent> keys = {},
              std::uint64_t focus = 0) {
        App& a = app();
        gui_->frame([&] {
            platform::Frame f;
            for (const auto& k : keys) f.events.emplace_back(k);
            // Key presses and row memory are begun before the body because the rows consult both
            // while they are drawn; the focus is taken after begin_frame and before the first row.
            platform::presses::begin_frame(f);
            row_memory::begin_frame(&a.settings, f, false);
            if (focus) row_memory::take_focus(focus);
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            // Taller than the bodies need, so that no row is left out for being scrolled away.
            ImGui::SetNextWindowSize(ImVec2(360, 4000));
            ImGui::Begin("panel", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            body(a);
            ImGui::End();
        });
    }
    // Whether the row over `field` takes a Right arrow press: false for a row
    // of a disabled group (or one not drawn).
    bool steps(const Body& body, float& field) {
        // This first frame lets the row register itself; the second gives it the focus and the
        // key.
        draw(body);
        const float before = field;
        draw(body, {RIGHT}, row_memory::setting_row_id(&field));
        // Written as a negated equality so that a result of NaN counts as moved too.
        const bool moved = !(field == before);
        // The value is put back, so a test can try several rows on the same settings.
        field = before;
        return moved;
    }
    std::optional<SliderSpec> shown_spec(const float& field) {
        // Answers from the frames drawn so far, so a body has to be drawn first. A slot without a
        // setting row gives another kind of target and ends as an empty result.
        const auto t = row_memory::slot_target(slot_of(app().settings, field));
        if (const auto* s = std::get_if<row_memory::SettingTarget>(&t)) return s->spec;
        return std::nullopt;
    }
};

// ---- Rows: spec, range and reset -----------------------------------------

struct RowCase {
    // One row of the table: the key for messages, the float it edits, the spec it must show and
    // the value it resets to.
    const char* key;
    float EditParams::*field;
    SliderSpec spec;
    float reset;
};
// One body with the state it needs beforehand; `prepare` matters where rows show only under a
// condition, such as the black and white mix.
struct SectionCase {
    const char* section;
    Body body;
    Prepare prepare;
    std::vector<RowCase> rows;
};

// Makes the name and the member pointer from one word, so a message cannot name a different key
// than the one tested.
#define KEY(name) #name, &EditParams::name

TEST_F(BodiesTest, EveryRowShowsItsStatedSpecAndResetsToTheStatedDefault) {
    const Prepare none = [](App&) {};
    // Print and halation depend on the film being on. This stock has a base of 0, which selects
    // the halation rows for amount, radius and threshold.
    const Prepare film_negative = [](App& a) {
        a.settings.film_amount = 1;
        a.stock = stock_of(FilmKind::negative, false);
    };
    const std::vector<SectionCase> cases = {
        {"light",
         develop::light_section,
         none,
         {{KEY(exposure_ev), SliderSpec::units(-5, 5, 2, " EV"), 0},
          {KEY(contrast), SliderSpec::centred(0.25f, 1, 2.5f), 1},
          {KEY(highlights), CENTRED, 0},
          {KEY(shadows), CENTRED, 0},
          {KEY(white_point), SliderSpec::log(), 0},
          {KEY(lights), CENTRED, 0},
          {KEY(whites), CENTRED, 0},
          {KEY(blacks), CENTRED, 0},
          {KEY(fade), SliderSpec::linear(0, 1), 0},
          {KEY(parametric_highlights), CENTRED, 0},
          {KEY(parametric_lights), CENTRED, 0},
          {KEY(parametric_darks), CENTRED, 0},
          {KEY(parametric_shadows), CENTRED, 0}}},
        {"colour",
         develop::colour_section,
         none,
         {{KEY(temperature), CENTRED, 0},
          {KEY(tint), CENTRED, 0},
          {KEY(vibrance), CENTRED, 0},
          {KEY(saturation), SliderSpec::centred(0, 1, 2), 1},
          {KEY(color_chrome), SliderSpec::linear(0, 1), 0},
          {KEY(grade_shadow_lum), CENTRED, 0},
          {KEY(grade_midtone_lum), CENTRED, 0},
          {KEY(grade_highlight_lum), CENTRED, 0},
          {KEY(grade_global_lum), CENTRED, 0},
          {KEY(grade_blending), SliderSpec::linear(0, 1), 0.5f},
          {KEY(grade_balance), CENTRED, 0},
          {KEY(calib_shadow_tint), CENTRED, 0},
          {KEY(calib_red_hue), CENTRED, 0},
          {KEY(calib_red_sat), CENTRED, 0},
          {KEY(calib_green_hue), CENTRED, 0},
          {KEY(calib_green_sat), CENTRED, 0},
          {KEY(calib_blue_hue), CENTRED, 0},
          {KEY(calib_blue_sat), CENTRED, 0}}},
        {"colour, black and white",
         develop::colour_section,
         [](App& a) { a.settings.monochrome = 1; },
         {{KEY(gray_red), CENTRED, 0},
          {KEY(gray_orange), CENTRED, 0},
          {KEY(gray_yellow), CENTRED, 0},
          {KEY(gray_green), CENTRED, 0},
          {KEY(gray_aqua), CENTRED, 0},
          {KEY(gray_blue), CENTRED, 0},
          {KEY(gray_purple), CENTRED, 0},
          {KEY(gray_magenta), CENTRED, 0}}},
        {"detail",
         [](App& a) { develop::presence_section(a); },
         none,
         {{KEY(texture), CENTRED, 0},
          {KEY(clarity), CENTRED, 0},
          {KEY(dehaze), CENTRED, 0},
          {KEY(sharpen_amount), SliderSpec::linear(0, 3), 0},
          {KEY(sharpen_radius), SliderSpec::units(0.2f, 3, 1, " px"), 0.5f},
          {KEY(sharpen_masking), SliderSpec::linear(0, 1), 0},
          {KEY(noise_luma), SliderSpec::linear(0, 1), 0},
          {KEY(noise_chroma), SliderSpec::linear(0, 1), 0}}},
        {"lens corrections",
         [](App& a) { develop::lens_section(a); },
         none,
         {{KEY(lens_distortion), SliderSpec::centred(0, 1, 2), 1},
          {KEY(lens_vignetting), SliderSpec::centred(0, 1, 2), 1},
          {KEY(lens_manual_distortion), CENTRED, 0}}},
        {"filters",
         develop::filters_section,
         none,
         {{KEY(grad_nd_stops), SliderSpec::units(0, 3, 1, " stops"), 0},
          {KEY(grad_nd_position), SliderSpec::linear(0, 1), 0.45f},
          {KEY(grad_nd_softness), SliderSpec::linear(0, 1), 0.4f},
          {KEY(diffusion_amount), SliderSpec::linear(0, 1), 0},
          {KEY(diffusion_radius), SliderSpec::units(5, 120, 0, " px"), 30},
          {KEY(diffusion_warmth), CENTRED, 0}}},
        {"light leak",
         develop::leak_section,
         none,
         {{KEY(leak_amount), SliderSpec::linear(0, 1), 0}}},
        {"grain",
         develop::grain_section,
         none,
         {{KEY(grain_amount), SliderSpec::linear(0, 1), 0},
          {KEY(grain_size), SliderSpec::units(0.5f, 4, 2, "×"), 1},
          {KEY(grain_roughness), SliderSpec::linear(0, 1), 0.5f}}},
        {"halation without base reflection",
         develop::halation_section,
         film_negative,
         {{KEY(halation_amount), SliderSpec::linear(0, 1), 0},
          {KEY(halation_radius), SliderSpec::units(2, 100, 0, " px"), 20},
          {KEY(halation_threshold), SliderSpec::units(0, 6, 1, " stops"), 2.5f}}},
        {"halation with base reflection",
         develop::halation_section,
         [](App& a) {
             // With a base of 0.3 the halation body shows the row for lights, which a base of 0
             // does not have.
             a.settings.film_amount = 1;
             a.stock = stock_of(FilmKind::negative, false, 0.3f);
         },
         {{KEY(halation_lights), SliderSpec::units(0, 8, 1, " stops"), 0}}},
        {"print",
         develop::print_section,
         film_negative,
         {{KEY(print_exposure), SliderSpec::units(-2, 2, 2, " stops"), 0},
          {KEY(print_contrast), CENTRED, 0},
          {KEY(print_warmth), CENTRED, 0},
          {KEY(print_tint), CENTRED, 0},
          {KEY(print_flash), SliderSpec::linear(0, 1), 0},
          {KEY(print_silver), SliderSpec::linear(0, 1), 0},
          {KEY(print_diffusion), SliderSpec::linear(0, 1), 0},
          {KEY(scan_sharpness), CENTRED, 0}}},
        {"vignette",
         develop::vignette_section,
         none,
         {{KEY(vignette_amount), CENTRED, 0},
          {KEY(vignette_midpoint), SliderSpec::linear(0, 1), 0.5f},
          {KEY(vignette_roundness), CENTRED, 0},
          {KEY(vignette_feather), SliderSpec::linear(0, 1), 0.5f},
          {KEY(vignette_highlights), SliderSpec::linear(0, 1), 0}}},
    };
    for (const SectionCase& c : cases) {
        // A new context for each section, or a row remembered from an earlier one could pass for a
        // row of this one.
        fresh();
        c.prepare(app());
        draw(c.body);
        for (const RowCase& r : c.rows) {
            SCOPED_TRACE(std::string(c.section) + ": " + r.key);
            // An optional compared with a value is unequal when empty, so a row that was not drawn
            // fails here as well.
            EXPECT_EQ(shown_spec(app().settings.*r.field), r.spec);
            // A row's reset is the key's value in the default settings.
            EXPECT_EQ(EditParams::defaults().*r.field, r.reset);
        }
    }
}

TEST_F(BodiesTest, TheColourMixerShowsTheBandsRowsInItsTwoModes) {
    App& a = app();
    a.mixer_band = 0;  // red: Lightroom's reach is not symmetric there
    a.settings.lightroom_mixer = 1;
    draw(develop::colour_section);
    // The two ends differ, so this row needs its own limits and could not use CENTRED.
    EXPECT_EQ(shown_spec(a.settings.red.hue), SliderSpec::centred(-29.8f, 0, 31.8f));
    EXPECT_EQ(shown_spec(a.settings.red.luminance), CENTRED);
    // Hue by lightness belongs to the program's own mixer and must be missing in the Lightroom
    // mode.
    EXPECT_FALSE(shown_spec(a.settings.red.hue_by_lightness));

    // fresh destroys the application `a` refers to, so the second half works through a new
    // reference.
    App& own = fresh();
    own.mixer_band = 5;  // blue, the program's own mixer
    draw(develop::colour_section);
    EXPECT_EQ(shown_spec(own.settings.blue.hue), SliderSpec::units(-30, 30, 0, "°"));
    EXPECT_EQ(shown_spec(own.settings.blue.luminance), SliderSpec::units(-1, 1, 2, " stops"));
    EXPECT_EQ(shown_spec(own.settings.blue.hue_by_lightness), SliderSpec::units(-30, 30, 0, "°"));
    // Only the chosen band has rows: with blue selected, red shows none, although its settings
    // exist.
    EXPECT_FALSE(shown_spec(own.settings.red.hue));
}

TEST_F(BodiesTest, APartWayMonochromeShowsTheBlackAndWhiteMixAndSelectsIt) {
    // A look may hold 0.3: the mix shows, so its mode must read as chosen.
    for (const float m : {0.3f, 1.0f, -0.2f, NaN}) {
        SCOPED_TRACE(m);
        // Whatever is not exactly 0 counts as black and white, the negative value and NaN
        // included.
        EXPECT_TRUE(develop::black_and_white(m));
        fresh().settings.monochrome = m;
        draw(develop::colour_section);
        // The grey mix and the calibration rows stand in for each other, so one must be shown and
        // the other missing.
        EXPECT_TRUE(shown_spec(app().settings.gray_red));
        EXPECT_FALSE(shown_spec(app().settings.calib_red_hue));
    }
    EXPECT_FALSE(develop::black_and_white(0));
}

TEST_F(BodiesTest, ColourLeavesAPartWayMonochromeAndAtColourWritesNothing) {
    float m = 0.3f;
    bool changed = false;
    // The row works on local variables, so the test sees exactly what it writes and whether it
    // reports a change.
    const Body row = [&](App&) { develop::colour_mode_choice(m, changed); };
    // "Colour" is the row's first button, where the panel's content begins.
    const auto click_colour = [&] {
        // A click takes three frames: the mouse arrives, the button goes down, the button comes
        // up. ImGui reports a button as clicked on the release over the widget that took the
        // press.
        gui_->io().MousePos = ImVec2(16, 16);
        draw(row);
        gui_->io().MouseDown[0] = true;
        draw(row);
        gui_->io().MouseDown[0] = false;
        draw(row);
    };
    draw(row);
    click_colour();
    // The part-way 0.3 reads as black and white, so choosing colour is a change and writes exactly
    // 0.
    EXPECT_EQ(m, 0);
    EXPECT_TRUE(changed);
    changed = false;
    // The second click finds 0 already there and must neither write nor report, or it would cause
    // a render for nothing.
    click_colour();
    EXPECT_EQ(m, 0);
    EXPECT_FALSE(changed);
}

// ---- Enabled groups ------------------------------------------------------

struct GroupCase {
    // A condition and one row that depends on it. `live` is whether the row takes an arrow press,
    // so false also fits a row that is not drawn.
    const char* what;
    Prepare prepare;
    Body body;
    float EditParams::*field;
    bool live;
};

// The stored floats are rounded or compared with a half before they decide: a paper of 2.6 reads
// as 3, the scan, and a lens profile of 0.4 is off while 0.5 is on. A paper of -1 still leaves the
// finish rows live.
TEST_F(BodiesTest, GroupsAreLiveOnlyWhileTheirConditionHolds) {
    const auto film = [](float amount, StockRef stock, float paper = 0) {
        // Captures by copy, because the parameters are gone by the time the returned function
        // runs.
        return [=](App& a) {
            a.settings.film_amount = amount;
            a.stock = stock;
            a.settings.print_paper = paper;
        };
    };
    // Three stocks for the three decisions: a negative with a measured print, a slide, and a
    // negative whose base reflects.
    const StockRef negative = stock_of(FilmKind::negative, true);
    const StockRef slide = stock_of(FilmKind::slide, false);
    const StockRef base = stock_of(FilmKind::negative, false, 0.3f);
    const Body print = develop::print_section;
    const Body halation = develop::halation_section;
    const std::vector<GroupCase> cases = {
        {"film off: print light", film(0, negative), print, &EditParams::print_exposure, false},
        {"film off: sharpness", film(0, negative), print, &EditParams::scan_sharpness, false},
        {"negative: print light", film(1, negative), print, &EditParams::print_exposure, true},
        {"negative: finish", film(1, negative), print, &EditParams::print_flash, true},
        {"slide: print light", film(1, slide), print, &EditParams::print_contrast, false},
        {"slide: finish", film(1, slide), print, &EditParams::print_silver, false},
        {"slide: sharpness", film(1, slide), print, &EditParams::scan_sharpness, true},
        {"no stock: finish", film(1, nullptr), print, &EditParams::print_flash, false},
        {"scan: light", film(1, negative, 3), print, &EditParams::print_warmth, true},
        {"scan: finish", film(1, negative, 3), print, &EditParams::print_diffusion, false},
        {"2.6 reads as scan", film(1, negative, 2.6f), print, &EditParams::print_flash, false},
        {"negative: light", film(1, negative, 4), print, &EditParams::print_tint, false},
        {"negative: finish", film(1, negative, 4), print, &EditParams::print_flash, false},
        {"paper −1: finish", film(1, negative, -1), print, &EditParams::print_flash, true},
        {"film off: halation", film(0, negative), halation, &EditParams::halation_amount, false},
        {"film on: halation", film(1, negative), halation, &EditParams::halation_threshold, true},
        {"base: lamps", film(1, base), halation, &EditParams::halation_lights, true},
        {"no base: no lamps row", film(1, negative), halation, &EditParams::halation_lights, false},
        {"sharpen 0: radius", [](App& a) { a.settings.sharpen_amount = 0; },
         [](App& a) { develop::presence_section(a); }, &EditParams::sharpen_radius, false},
        {"sharpen on: masking", [](App& a) { a.settings.sharpen_amount = 0.5f; },
         [](App& a) { develop::presence_section(a); }, &EditParams::sharpen_masking, true},
        {"profile off", [](App& a) { a.settings.lens_profile = 0.4f; },
         [](App& a) { develop::lens_section(a); }, &EditParams::lens_distortion, false},
        {"profile on", [](App& a) { a.settings.lens_profile = 0.5f; },
         [](App& a) { develop::lens_section(a); }, &EditParams::lens_vignetting, true},
        {"vignette 0", [](App& a) { a.settings.vignette_amount = 0; }, develop::vignette_section,
         &EditParams::vignette_highlights, false},
        {"dark vignette", [](App& a) { a.settings.vignette_amount = -0.5f; },
         develop::vignette_section, &EditParams::vignette_highlights, true},
        {"dark paint overlay",
         [](App& a) {
             a.settings.vignette_amount = -0.5f;
             // The vignette is dark, which would enable the highlights row, but style 3 switches
             // it off again.
             a.settings.vignette_style = 3;
         },
         develop::vignette_section, &EditParams::vignette_highlights, false},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from default settings and an empty row memory, so no condition of the
        // case before carries over.
        fresh();
        c.prepare(app());
        EXPECT_EQ(steps(c.body, app().settings.*c.field), c.live);
    }
}

// The row shows the radius divided by 20, steps that quotient by 0.01 and stores the product: 50
// shows as 2.50, moves to 2.51 and is stored as 50.2.
TEST_F(BodiesTest, TheSizeOfABaseReflectingFilmIsAMultipleOfItsOwnRadius) {
    App& a = app();
    a.settings.film_amount = 1;
    a.stock = stock_of(FilmKind::negative, false, 0.3f);
    // The row over the quotient is a plain one, named by its label in the
    // section's id stack.
    std::uint64_t size_row = 0;
    // The id depends on ImGui's id stack, so it can be worked out only inside the window and under
    // the same pushed name as the section's; the wrapper does so while the body is drawn.
    const Body body = [&](App& app) {
        ImGui::PushID("halation");
        size_row = ui_memory::id("setting_row_stack", std::uint64_t{ImGui::GetID("Size")});
        ImGui::PopID();
        develop::halation_section(app);
    };
    const auto step_right = [&] {
        // Fills size_row. The next call passes it by value, so without this frame the first step
        // would focus nothing.
        draw(body);
        draw(body, {RIGHT}, size_row);
    };
    a.settings.halation_radius = 50;  // shown as 2.50×
    step_right();
    EXPECT_FLOAT_EQ(a.settings.halation_radius, 20 * 2.51f);
    // At the left end the quotient is 5 / 20 = 0.25, and one step must give 0.26 and so 5.2.
    a.settings.halation_radius = 5;  // 0.25×, the row's left end
    step_right();
    EXPECT_FLOAT_EQ(a.settings.halation_radius, 20 * 0.26f);
}

TEST_F(BodiesTest, TheLensSwitchesReadFromHalfAndWriteOneOrZero) {
    App& a = app();
    // Between 0 and 1 but above a half, so the box shows as ticked and the first click turns it
    // off.
    a.settings.lens_ca = 0.7f;
    const Body body = [](App& app) { develop::lens_section(app); };
    // "Remove chromatic aberration" is the section's first widget.
    const auto click_box = [&] {
        gui_->io().MousePos = ImVec2(16, 16);
        draw(body);
        gui_->io().MouseDown[0] = true;
        draw(body);
        gui_->io().MouseDown[0] = false;
        draw(body);
    };
    draw(body);
    click_box();
    EXPECT_EQ(a.settings.lens_ca, 0);
    // Checked after the first click; the switch has to ask for the render itself.
    EXPECT_TRUE(a.needs_render);
    click_box();
    // The second click writes a full 1, so the 0.7 from before is not brought back.
    EXPECT_EQ(a.settings.lens_ca, 1);
}

// ---- Choices read from their floats --------------------------------------

TEST(Choices, PresetsAndContrastFiltersAreChosenByExactEquality) {
    const auto& straight = develop::PRINT_CURVE_PRESETS[0];
    // The lookup returns a pointer into the preset table, so addresses are compared. The default
    // tone curve must be found as the straight preset.
    EXPECT_EQ(develop::print_curve_preset_of(EditParams::defaults().tone_curve), &straight);
    curve::ToneRow moved = straight.heights;
    // The float directly above 0.5 is the smallest possible difference, and it must already count
    // as no preset.
    moved[2] = std::nextafter(0.5f, 1.0f);
    EXPECT_EQ(develop::print_curve_preset_of(moved), nullptr);
    // Each preset must find itself; two with the same heights would fail here, since a lookup can
    // return only one of them.
    for (const auto& p : develop::PRINT_CURVE_PRESETS)
        EXPECT_EQ(develop::print_curve_preset_of(p.heights), &p) << p.name;

    const auto* red = develop::contrast_filter_of(0, 0.7f);
    // Stops the test before the pointer is read on the next line.
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->name, "Red");
    EXPECT_EQ(develop::contrast_filter_of(0, std::nextafter(0.7f, 1.0f)), nullptr);
    EXPECT_EQ(develop::contrast_filter_of(std::nextafter(0.0f, 1.0f), 0.7f), nullptr);
    EXPECT_EQ(develop::contrast_filter_of(35, 0), nullptr);  // the default filter
}

TEST(Choices, KindsAndSeedsReadFromTheirFloats) {
    struct Case {
        float stored;
        int filter_kind;
        std::uint32_t diffusion_kind;
        long long leak;
        int vignette;
    };
    // The floats are rounded first, then judged by each reader. 2.5 becomes 3 and is valid for
    // all; 3.6 becomes 4, which falls back to filter 0 and vignette 1 but stays 4 as a diffusion
    // kind. The diffusion kind turns negatives and NaN into 0 and stops at the largest 32-bit
    // value, while the leak number keeps its sign, so -2.5 gives -3.
    const Case cases[] = {
        {0, 0, 0, 0, 1},
        {2.5f, 3, 3, 3, 3},
        {-2.5f, 0, 0, -3, 1},
        {7, 0, 7, 7, 1},
        {-1, 0, 0, -1, 1},
        {NaN, 0, 0, 0, 1},
        {1.49f, 1, 1, 1, 1},
        {2, 2, 2, 2, 2},
        {3.6f, 0, 4, 4, 1},
        {1e30f, 0, std::numeric_limits<std::uint32_t>::max(), 9200000000000000000LL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(develop::filter_kind_of(c.stored), c.filter_kind);
        EXPECT_EQ(develop::diffusion_kind_of(c.stored), c.diffusion_kind);
        EXPECT_EQ(develop::vignette_style_of(c.stored), c.vignette);
        // Leak numbers are compared only below 1e20. NaN fails that comparison, so it is let in by
        // name.
        if (c.stored < 1e20f || std::isnan(c.stored)) {
            EXPECT_EQ(develop::leak_number(c.stored), c.leak);
        }
    }
}

// ---- Auto ----------------------------------------------------------------

TEST(AutoDifferences, ExposureIsUnlimitedAndTheOthersStopAtTheirEnds) {
    EditParams user, passed, found;
    user.exposure_ev = 4;
    user.shadows = 0.9f;
    user.highlights = -0.9f;
    user.vibrance = 0.5f;
    user.contrast = 1.7f;
    passed.exposure_ev = 1;  // look B and the camera moved it
    found.exposure_ev = 3;
    found.shadows = 0.5f;
    found.highlights = -0.4f;
    found.vibrance = 0.25f;
    found.whites = 0.1f;
    found.contrast = 0.3f;  // not Auto's to change
    // Adds found minus passed to the user's values. Exposure gives 4 + (3 - 1) = 6, beyond the
    // slider's 5; shadows would reach 0.9 + 0.5 = 1.4 and stop at 1; highlights would reach -1.3
    // and stop at -1.
    add_auto_differences(user, passed, found);
    EXPECT_FLOAT_EQ(user.exposure_ev, 6);
    EXPECT_EQ(user.shadows, 1);
    EXPECT_EQ(user.highlights, -1);
    EXPECT_FLOAT_EQ(user.vibrance, 0.75f);
    EXPECT_FLOAT_EQ(user.whites, 0.1f);
    EXPECT_EQ(user.contrast, 1.7f);
    // Negative zero must read as +0 in the status text, not as -0.
    user.blacks = -0.0f;  // a tiny change rounded away
    EXPECT_EQ(auto_status(user),
              "Auto: exposure +6.00 EV, highlights -100, shadows +100, whites +10, blacks +0 "
              "(Ctrl+Z takes it back)");
}

TEST_F(BodiesTest, CtrlUAddsAutosChangesOfTheBlendedLookIntoLookA) {
    App& a = app();
    // A dark, even picture, so that Auto has a reason to raise the exposure.
    take_in(a, scratch_ / "dim.png", 120, 80, 0.04f);
    // The framed image arrives some frames later, and both the search below and the one in the
    // application need it.
    ASSERT_TRUE(frames_until([&] { return a.framed_image.has_value(); }));
    a.settings.exposure_ev = 0.5f;
    a.settings.highlights = 0.2f;
    LookB b;
    b.settings.exposure_ev = -1;
    b.settings.contrast = 1.4f;
    a.look_b = b;
    a.mix = 0.5f;
    a.camera_controls.rating_thirds = 3;  // one stop over its box speed
    const EditParams before = a.settings;
    // Auto judges the picture as it is seen, with look B mixed in and the camera's rating applied,
    // although its changes go into look A alone.
    const render::RenderSettings effective = a.effective_settings();
    // The same search run directly, on an image shrunk to the same size, gives the values the
    // shortcut must arrive at.
    const auto found =
        automatic::auto_settings(a.framed_image->downscale(automatic::ANALYSIS_SIZE),
                                 effective.params, effective.lut.get(), effective.stock.get());
    ASSERT_TRUE(found);
    // Worked out from the settings before the key press, because the application changes its own
    // afterwards.
    EditParams expected = before;
    add_auto_differences(expected, effective.params, *found);

    a.status.clear();
    platform::Frame f;
    f.events.emplace_back(platform::KeyEvent{SDL_SCANCODE_U, SDLK_u, true, false, platform::ctrl});
    // Ctrl is set in ImGui's state as well as in the event, and released after the frame so that
    // later frames do not see it held.
    gui_->io().KeyCtrl = true;
    frame(std::move(f));
    gui_->io().KeyCtrl = false;
    // The search runs beside the frames; its result is in the settings only once auto_running is
    // false.
    ASSERT_TRUE(frames_until([&] { return !a.auto_running(); }));
    EXPECT_EQ(a.settings, expected);
    EXPECT_EQ(a.look_b->settings.exposure_ev, -1);          // look B as it was
    EXPECT_NE(a.settings.exposure_ev, before.exposure_ev);  // a dim photo wants light
    EXPECT_EQ(a.status, auto_status(expected));
}

// With no picture to analyse, the call must not start a search. The extra frame would bring out a
// result or a message arriving late.
TEST_F(BodiesTest, AutoWithoutAPhotoDoesNothingAndSaysNothing) {
    App& a = app();
    a.status.clear();
    const EditParams before = a.settings;
    a.auto_adjust();
    EXPECT_FALSE(a.auto_running());
    frame();
    EXPECT_EQ(a.settings, before);
    EXPECT_EQ(a.status, "");
}

TEST_F(BodiesTest, AnAppLeftWhileAutoRunsWaitsForIt) {
    App& a = app();
    take_in(a, scratch_ / "grey.png", 200, 150);
    ASSERT_TRUE(frames_until([&] { return a.framed_image.has_value(); }));
    a.auto_adjust();
    // Makes sure that the search is under way, or dropping the application below would test
    // nothing.
    EXPECT_TRUE(a.auto_running());
    drop_app();  // joins the search; nothing it reads goes first
}

// ---- Lens status -----------------------------------------------------------

TEST(LensStatus, APhotoWithoutLensDataSaysSoWithoutATab) {
    const fs::path photo = fs::temp_directory_path() / "orvan-lens-status.png";
    // A small picture written by the test itself, which carries no lens data.
    write_photo(photo.parent_path(), photo.filename().string(), 16, 8);
    const auto found = lens_profile::find_lens_profile(photo);
    EXPECT_FALSE(found.lens);
    // Which of the two texts appears depends on whether the machine running the test has lens
    // profiles installed, so both are accepted.
    EXPECT_TRUE(found.status == "The photo doesn't say which lens took it" ||
                found.status == "No lens profiles installed")
        << found.status;
    // The checks above do not end the test when they fail, so the temporary picture is removed in
    // that case too.
    fs::remove(photo);
}

}  // namespace
}  // namespace orvan::testing_app
