// The Masks, Spot removal and Look tools panels over an application: the
// photo's mask and spot lists change copy on write (a record holding the
// old list keeps it), a delete is carried out after the list and moves the
// chosen entry with it, and the look tools apply what the match panel
// returns: settings, or a LUT saved, read back by our reader and by
// OpenColorIO's, and used.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/develop/bodies.h"
#include "app/develop/look_tools.h"
#include "app/masking/panel.h"
#include "app/spotting/panel.h"
#include "app/tests/app_fixture.h"
#include "tests/photo_tools.h"

namespace orvan::testing_app {
namespace {

// Draws the panel bodies in real ImGui frames and clicks them by screen position, then checks the
// App they changed. A test opens a photo, draws once so that the fixture learns the panel's
// layout, and works out click points from that layout. Most checks hold on to the old mask or spot
// list and compare it with the app's after an action: the same pointer means nothing was written,
// a new one means a changed copy took its place. The later tests call the look tools and the
// matcher directly, and run frames where work finishes over time.
class ToolPanels : public AppTest {
  protected:
    App& opened() {
        App& app = make();
        take_in(app, scratch_ / "photo.jpg", 90, 60);
        return app;
    }
    // One frame of a body in a 360-point panel; `origin` is where its first
    // widget begins.
    void draw(const std::function<void(App&)>& body) {
        gui_->frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(360, 2000));
            ImGui::Begin("panel", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            // Read before the body runs, while the cursor still stands at the panel's first
            // widget. The click points are measured from here.
            origin_ = ImGui::GetCursorScreenPos();
            spacing_ = ImGui::GetStyle().ItemSpacing.x;
            padding_ = ImGui::GetStyle().FramePadding.x;
            body(*app_);
            ImGui::End();
        });
    }
    // A button acts when the mouse is released over it, so press and release get a frame each. Two
    // frames come first because ImGui finds the hovered window from the frame before, and a
    // measuring frame in text_width draws no panel.
    void click(ImVec2 at, const std::function<void(App&)>& body) {
        gui_->io().MousePos = ImVec2(std::floor(at.x), std::floor(at.y));
        draw(body);
        draw(body);
        gui_->io().MouseDown[0] = true;
        draw(body);
        gui_->io().MouseDown[0] = false;
        draw(body);
    }
    // Runs a frame of its own, as CalcTextSize needs the current font. It must not be called from
    // inside a body, where a frame is already open.
    float text_width(const char* text) {
        float w = 0;
        gui_->frame([&] { w = ImGui::CalcTextSize(text).x; });
        return w;
    }
    // The middle of the Add row's button after the label and the buttons before it.
    ImVec2 add_button(int index) {
        const char* labels[] = {"Linear", "Radial", "Brush"};
        // Needs an earlier draw for the origin and the style's sizes. For index 1 it passes "Add"
        // and a gap, then "Linear" with its padding on both sides and another gap, and lands just
        // inside the text of "Radial".
        float x = origin_.x + text_width("Add") + spacing_;
        for (int i = 0; i < index; ++i) x += text_width(labels[i]) + 2 * padding_ + spacing_;
        return ImVec2(x + padding_ + 2, origin_.y + 6);
    }
    ImVec2 origin_{};
    float spacing_ = 8, padding_ = 4;
};

TEST_F(ToolPanels, AddButtonsWantAPreviewAndAddAChosenMaskToANewList) {
    App& bare = make();
    const auto body = [](App& a) { masking::masks_panel(a); };
    draw(body);
    click(add_button(1), body);
    EXPECT_TRUE(bare.masks->empty()) << "no preview: the buttons are disabled";

    App& app = opened();
    const auto record = app.masks;  // as a history step holds it
    draw(body);
    // Index 1 is "Radial", so the shape checked below also shows that the click hit the intended
    // button.
    click(add_button(1), body);
    ASSERT_EQ(app.masks->size(), 1u);
    EXPECT_TRUE(record->empty()) << "the recorded list must not change";
    const auto* radial = std::get_if<Shape::Radial>(&app.masks->front().shape.form);
    ASSERT_TRUE(radial);
    EXPECT_EQ(radial->radii, (std::array<float, 2>{0.3f, 0.2f}));
    EXPECT_EQ(radial->feather, 0.5f);
    EXPECT_EQ(app.active_mask.selected, 0u);
    EXPECT_TRUE(app.active_mask.new_mask_pending);
    EXPECT_TRUE(app.active_mask.overlay_shown);
    EXPECT_EQ(app.status, "Drag on the photo to place it, then set what it changes");
    EXPECT_EQ(masking::shown_name(app.masks->front()), "Radial gradient");

    // Drawing the chosen mask without touching it leaves the list as it is.
    const auto drawn = app.masks;
    // Cleared after the add, so that a request seen below can come only from the drawing.
    app.needs_render = false;
    for (int i = 0; i < 3; ++i) draw(body);
    // Compares the pointers, not the contents: an equal list written anew would fail here too.
    EXPECT_EQ(app.masks, drawn);
    EXPECT_FALSE(app.needs_render);
}

TEST_F(ToolPanels, ADeleteMovesTheChosenMaskWithItsList) {
    // Each row starts from three masks. In the first, mask 2 is chosen and mask 0 deleted: two are
    // left and the chosen mask is now at 1. Without that step the index would point past the end.
    const struct {
        std::optional<std::size_t> chosen;
        std::size_t deleted;
        std::size_t left;
        std::optional<std::size_t> chosen_after;
    } cases[] = {
        {2, 0, 2, 1},             // a mask above the chosen one
        {1, 1, 2, std::nullopt},  // the chosen one
        {0, 2, 2, 0},             // one below
        {1, 7, 3, 1},             // beyond the list: nothing
        {std::nullopt, 1, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        App& app = opened();
        app.add_mask(masking::linear_shape());
        app.add_mask(masking::radial_shape());
        app.add_mask(masking::brush_shape());
        // Set after the adds, since adding a mask changes the choice as well.
        app.active_mask.selected = c.chosen;
        const auto record = app.masks;
        masking::delete_mask(app, c.deleted);
        EXPECT_EQ(app.masks->size(), c.left) << c.deleted;
        EXPECT_EQ(app.active_mask.selected, c.chosen_after) << c.deleted;
        // The record keeps its three masks in every row, whatever was deleted.
        EXPECT_EQ(record->size(), 3u);
    }
    App& app = opened();
    app.add_mask(masking::brush_shape());
    EXPECT_EQ(app.status, "Paint on the photo; Alt takes away. Then set what it changes");
    // A copy by value, as a panel would edit it. write_back compares it with the entry at the
    // index and returns whether it put in a new list.
    Mask same = app.masks->front();
    const auto before = app.masks;
    EXPECT_FALSE(masking::write_back(app, 0, same));
    EXPECT_EQ(app.masks, before) << "an unchanged copy is not written back";
    same.invert = true;
    EXPECT_TRUE(masking::write_back(app, 0, same));
    EXPECT_NE(app.masks, before);
    EXPECT_FALSE(before->front().invert);
    Mask named;
    named.name = "Sky";
    EXPECT_EQ(masking::shown_name(named), "Sky");
}

// The source lies 0.1 to the right at the same height, so a spot at 0.5 copies from 0.6. The kind
// is left at its default, which the tests below rely on being Heal.
Spot spot_at(float x, float y) {
    Spot s;
    s.at = {x, y};
    s.from = {x + 0.1f, y};
    s.radius = 0.02f;
    s.feather = 0.4f;
    return s;
}

TEST_F(ToolPanels, TheSpotModeChangesTheChosenSpotInANewList) {
    App& app = opened();
    app.spots = std::make_shared<const std::vector<Spot>>(
        std::vector<Spot>{spot_at(0.3f, 0.3f), spot_at(0.6f, 0.6f)});
    const auto body = [](App& a) { spotting::spot_removal_panel(a); };
    const auto record = app.spots;
    draw(body);
    EXPECT_EQ(app.spots, record) << "no spot chosen: nothing to write";
    // "Clone" with no spot chosen sets only the next spot's mode.
    const ImVec2 clone(origin_.x + text_width("Heal") + spacing_ + 4, origin_.y + 4);
    click(clone, body);
    EXPECT_EQ(app.spot_tool_active.kind, Spot::Kind::Clone);
    EXPECT_EQ(app.spots, record);

    // The click above left the tool on Clone. Back on Heal it agrees with the chosen spot, and the
    // next click is a real change.
    app.spot_tool_active.kind = Spot::Kind::Heal;
    app.spot_tool_active.selected = 1;
    app.needs_render = false;
    draw(body);
    EXPECT_EQ(app.spots, record) << "drawing a chosen spot changes nothing";
    click(clone, body);
    EXPECT_EQ((*app.spots)[1].kind, Spot::Kind::Clone);
    EXPECT_EQ((*app.spots)[1].at, record->at(1).at);
    EXPECT_EQ(record->at(1).kind, Spot::Kind::Heal);
    EXPECT_TRUE(app.needs_render);

    EXPECT_EQ(spotting::spot_count_text(1), "1 spot");
    EXPECT_EQ(spotting::spot_count_text(2), "2 spots");
    const auto kept = app.spots;
    // Clears the choice along with the spot, which is why the second call below finds nothing to
    // delete.
    spotting::delete_chosen(app);
    EXPECT_EQ(app.spots->size(), 1u);
    EXPECT_FALSE(app.spot_tool_active.selected);
    EXPECT_EQ(kept->size(), 2u);
    spotting::delete_chosen(app);  // none chosen: nothing
    EXPECT_EQ(app.spots->size(), 1u);
}

TEST_F(ToolPanels, ANewSourceIsLookedForOnlyWithAPreview) {
    App& app = opened();
    app.spots = std::make_shared<const std::vector<Spot>>(std::vector<Spot>{spot_at(0.5f, 0.5f)});
    app.spot_tool_active.selected = 0;
    const auto record = app.spots;
    // The search needs the preview's pixels; without them the list must stay the very same one.
    app.preview.reset();
    spotting::new_source(app);
    EXPECT_EQ(app.spots, record);

    take_in(app, scratch_ / "photo.jpg", 90, 60);
    // Put back after the photo is opened, so the search starts from the known spot and source.
    app.spots = record;
    app.spot_tool_active.selected = 0;
    spotting::new_source(app);
    const Point found = app.spots->front().from;
    EXPECT_FALSE(found == record->front().from) << "kept clear of the source it had";
    EXPECT_EQ(app.spots->front().at, record->front().at);
    // The 0.5 + 0.1 that spot_at gave it: the old list still has the old source.
    EXPECT_EQ(record->front().from, (Point{0.6f, 0.5f}));
}

TEST_F(ToolPanels, MatchedSettingsReplaceLookAAndDropLookB) {
    App& app = opened();
    // Look B, the mix and the reference view are all set first, so that each has something to lose
    // when the match is applied.
    app.look_b = LookB{"b.toml", EditParams::defaults()};
    app.mix = 0.4f;
    app.show_reference = true;
    EditParams matched = EditParams::defaults();
    matched.exposure_ev = 0.8f;
    develop::apply_match(app, matcher::ApplySettings{matched});
    EXPECT_EQ(app.settings, matched);
    EXPECT_FALSE(app.look_b);
    EXPECT_EQ(app.mix, 0);
    EXPECT_FALSE(app.show_reference);
    EXPECT_EQ(app.status, "Matched settings applied");
}

TEST_F(ToolPanels, ASavedMatchLutReadsBackAndIsUsed) {
    App& app = opened();
    std::vector<Rgb> entries;
    const Lut3d identity = Lut3d::identity(5);
    // Each channel gets a curve of its own, so swapped channels or a wrong entry order would show.
    // The grid point (0.5, 0.5, 0.25) becomes (0.5, 0.25, 0.75).
    for (const Rgb& p : identity.entries())
        entries.push_back({0.9f * p[0] + 0.05f, p[1] * p[1], 1 - p[2]});
    // Size 5 needs 5 × 5 × 5 = 125 entries, as many as the identity table supplied.
    const Lut3d lut = *Lut3d::from_data(5, entries, "matched to edited.jpg");
    EditParams fitted = EditParams::defaults();
    fitted.saturation = 1.3f;
    // Switched on, like the mix and look B below, so that the checks after the save see them
    // really reset.
    app.use_look_lut = true;
    app.mix = 0.5f;
    app.look_b = LookB{"b.toml", EditParams::defaults()};

    const fs::path folder = scratch_ / "luts";
    // Must exist before the save, which does not create a missing folder, as the last part of this
    // test shows.
    fs::create_directories(folder);
    const fs::path file = folder / "matched.cube";
    ASSERT_TRUE(develop::save_matched_lut(app, file, lut, fitted));
    EXPECT_EQ(app.status, "Saved and using LUT matched.cube");
    EXPECT_EQ(app.lut_label, "matched.cube (5³)");
    EXPECT_EQ(app.lut_name, "matched.cube");
    ASSERT_TRUE(app.lut);
    EXPECT_FALSE(app.use_look_lut);
    EXPECT_EQ(app.settings, fitted);
    EXPECT_FALSE(app.look_b);
    EXPECT_EQ(app.mix, 0);

    const auto back = Lut3d::load(file);
    ASSERT_TRUE(back) << back.error().text();
    ASSERT_EQ(back->size(), 5u);
    // The file holds the numbers as decimal text, so they are compared within a small tolerance.
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back->entries()[i][c], entries[i][c], 1e-5f) << i;

    // OpenColorIO reads the file as the same table.
    ASSERT_TRUE(testing_tools::have("ociochecklut"))
        << "ociochecklut is not installed (scripts/deps)";
    // With 5 points a side the grid step is 0.25, so the probe falls on a grid point and both
    // readers must give its entry, (0.275, 0.25, 0.25), however they interpolate.
    const Rgb probe{0.25f, 0.5f, 0.75f};
    const auto r =
        testing_tools::run(fmt::format("ociochecklut {} {} {} {}", testing_tools::quoted(file),
                                       probe[0], probe[1], probe[2]),
                           true);
    ASSERT_EQ(r.code, 0) << r.out;
    // NAN compares near to nothing, so a number that was not read cannot pass for a result.
    float got[3] = {NAN, NAN, NAN};
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%f %f %f", &got[0], &got[1], &got[2]), 3) << r.out;
    const Rgb ours = lut.sample(probe);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], ours[c], 1e-4f) << c;

    // A place that cannot be written: the status says so, nothing else changes.
    app.settings = EditParams::defaults();
    const auto label = app.lut_label;
    EXPECT_FALSE(
        develop::save_matched_lut(app, scratch_ / "no such folder" / "x.cube", lut, fitted));
    EXPECT_TRUE(app.status.starts_with("Could not save LUT: ")) << app.status;
    EXPECT_EQ(app.settings, EditParams::defaults());
    EXPECT_EQ(app.lut_label, label);
}

TEST_F(ToolPanels, TheLookMatchWorksOnTheFramedPhotoAndEndsWithIt) {
    App& app = opened();  // 90 × 60
    // One quarter turn swaps the sides: 90 × 60 becomes 60 × 90.
    app.framing.quarter_turns = 1;
    frame();
    // The framed photo stands upright, as its reference does.
    const matcher::MatchInputs in = develop::match_inputs(app);
    ASSERT_NE(in.photo, nullptr);
    EXPECT_EQ(in.photo->width, 60u);
    EXPECT_EQ(in.photo->height, 90u);
    // 40 × 60 has the same 2:3 shape as the turned photo, not that of the unturned one. Loading
    // ends in a later frame, hence the wait.
    matcher::load_reference(app.matcher, write_photo(scratch_, "upright.png", 40, 60));
    ASSERT_TRUE(frames_until([&] { return app.matcher.reference != nullptr; }));
    EXPECT_EQ(app.matcher.mode, matcher::MatchMode::same_photo);

    // A result made for this photo goes when another photo opens, and so
    // does a match still running.
    matcher::start_match(app.matcher, develop::match_inputs(app));
    // poll_match returns true while the match is running, so this waits for its end; the next line
    // tells a match from any other outcome.
    ASSERT_TRUE(frames_until([&] { return !matcher::poll_match(app.matcher); }));
    ASSERT_TRUE(std::holds_alternative<matcher::Matched>(app.matcher.result));
    take_in(app, scratch_ / "other.jpg", 90, 60);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(app.matcher.result));
    frame();
    matcher::start_match(app.matcher, develop::match_inputs(app));
    // Makes sure the next photo really interrupts a running match.
    ASSERT_TRUE(app.matcher.running);
    take_in(app, scratch_ / "third.jpg", 90, 60);
    EXPECT_FALSE(app.matcher.running);
    // Gives a late result from the dropped match a few frames to turn up; it must not be taken for
    // the new photo's.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(app.matcher.result));
}

TEST_F(ToolPanels, TheLookToolsSectionDrawsWithAndWithoutALook) {
    App& app = opened();
    const auto body = [](App& a) { develop::look_tools_section(a); };
    app.needs_render = false;
    for (int i = 0; i < 3; ++i) draw(body);
    EXPECT_FALSE(app.needs_render) << "drawing alone changes nothing";
    app.look_b = LookB{"b.toml", EditParams::defaults()};
    // A look can name a LUT whose table is null. The section must still draw, and must not ask for
    // a render on that account.
    app.look_lut = NamedLut{"gone.cube", nullptr};
    for (int i = 0; i < 3; ++i) draw(body);
    EXPECT_FALSE(app.needs_render);
}

}  // namespace
}  // namespace orvan::testing_app
