// The settings clipboard: sections copied between edits, the parts copied
// last pasted onto other photos, the ticked parts of the photo open before,
// and what the status line says when there is nothing to paste.

#include <gtest/gtest.h>

#include <array>

#include "app/develop/copy_sections.h"
#include "app/develop/sections.h"
#include "app_fixture.h"
#include "edit/settings/look.h"

namespace orvan::testing_app {
namespace {

using develop::Section;

std::string look_text(const Look& l) { return l.to_toml().value(); }

TEST(CopySections, EachSectionBringsItsSettingsAndItsOwnParts) {
    Look src;
    src.stock = "warm_400";
    src.lut = "teal.cube";
    src.params.exposure_ev = 1.5f;
    src.params.saturation = 1.4f;
    src.camera = CameraControls{};
    src.camera->rating_thirds = 3;
    src.camera->expired = 2;
    src.camera->toner = Toner::sepia;
    PhotoEdit source;
    source.look = look_text(src);
    source.look_name = "Source look";
    source.framing.quarter_turns = 1;
    source.border.style = BorderStyle::White;
    source.masks.emplace_back();

    Look tgt;
    tgt.stock = "cool_100";
    tgt.params.exposure_ev = -1;
    PhotoEdit target;
    target.look = look_text(tgt);
    target.look_name = "Target look";

    const auto copied = [&](std::initializer_list<Section> parts, const PhotoEdit& from) {
        const std::vector<Section> list(parts);
        const PhotoEdit out = develop::copy_sections(from, target, list);
        return std::pair{out, Look::from_toml(out.look).value()};
    };

    {  // Light only: the exposure, nothing else.
        const auto [out, look] = copied({Section::light}, source);
        EXPECT_FLOAT_EQ(look.params.exposure_ev, 1.5f);
        EXPECT_FLOAT_EQ(look.params.saturation, 1.0f);
        EXPECT_EQ(look.stock, "cool_100");
        EXPECT_EQ(out.framing, Framing{});
        EXPECT_EQ(out.look_name, "Target look");
    }
    {  // Light from a look that does not read: the defaults, stock kept.
        PhotoEdit broken = source;
        broken.look = "not = = toml";
        const auto [out, look] = copied({Section::light}, broken);
        EXPECT_FLOAT_EQ(look.params.exposure_ev, EditParams::defaults().exposure_ev);
        EXPECT_EQ(look.stock, "cool_100");
    }
    {  // Film onto a look without camera controls: neutral ones with the
       // source's rating, process and expiry.
        const auto [out, look] = copied({Section::film}, source);
        EXPECT_EQ(look.stock, "warm_400");
        ASSERT_TRUE(look.camera);
        EXPECT_EQ(look.camera->rating_thirds, 3);
        EXPECT_EQ(look.camera->expired, 2);
        EXPECT_EQ(look.camera->toner, Toner::none);
    }
    {  // Print & toning, Frame, Masks, Look tools.
        const auto [out, look] = copied(
            {Section::print_toning, Section::frame, Section::masks, Section::look_tools}, source);
        EXPECT_EQ(look.camera->toner, Toner::sepia);
        EXPECT_EQ(out.border.style, BorderStyle::White);
        EXPECT_EQ(out.framing.quarter_turns, 1);
        EXPECT_EQ(out.masks.size(), 1u);
        EXPECT_EQ(look.lut, "teal.cube");
    }
    // Every section gives the source's name; all but Detail keeps the
    // target's.
    std::vector<Section> all(develop::ALL_SECTIONS.begin(), develop::ALL_SECTIONS.end());
    EXPECT_EQ(develop::copy_sections(source, target, all).look_name, "Source look");
    std::erase(all, Section::detail);
    EXPECT_EQ(develop::copy_sections(source, target, all).look_name, "Target look");
}

class ClipboardTest : public AppTest {
  protected:
    static develop::SectionFlags only(Section s) {
        develop::SectionFlags f{};
        f[static_cast<std::size_t>(s)] = true;
        return f;
    }
};

TEST_F(ClipboardTest, TheCopiedPartsGoOntoEachPhotoPastedOn) {
    App& app = make();
    frame();
    app.paste_settings();
    EXPECT_EQ(app.status, "Nothing copied yet: Ctrl+Shift+C copies settings");

    take_in(app, scratch_ / "first.png", 60, 40);
    app.settings.exposure_ev = 0.7f;
    app.framing.quarter_turns = 1;
    app.copied = CopiedSettings{only(Section::frame), app.edit_state(), app.photo,
                                app.photo_edit()};
    frame();
    for (const char* other : {"second.png", "third.png"}) {
        take_in(app, scratch_ / other, 60, 40);
        app.settings.exposure_ev = -0.2f;
        frame();
        app.status.clear();
        app.paste_settings();
        EXPECT_EQ(app.status, "Pasted 1 part from first.png") << other;
        EXPECT_EQ(app.framing.quarter_turns, 1) << other;
        EXPECT_FLOAT_EQ(app.settings.exposure_ev, -0.2f) << other;
    }
    // One undo step takes the paste back.
    frame();
    app.undo();
    EXPECT_EQ(app.framing.quarter_turns, 0);
}

TEST_F(ClipboardTest, PastingFromThePreviousPhotoTakesTheTicksOfNow) {
    App& app = make();
    frame();
    // The recent list keeps photos that are there.
    for (const char* name : {"first.png", "second.png", "plain.png", "fourth.png"})
        write_photo(scratch_, name, 60, 40);
    take_in(app, scratch_ / "first.png", 60, 40);
    app.paste_from_previous();
    EXPECT_EQ(app.status, "No photo was open before this one");

    app.settings.exposure_ev = 0.7f;  // Light: not ticked at first
    app.settings.saturation = 1.3f;   // Colour: ticked
    frame();
    take_in(app, scratch_ / "second.png", 60, 40);  // first.png's edit is saved
    app.settings.exposure_ev = -0.2f;
    app.settings.saturation = 1;
    frame();
    app.paste_from_previous();
    EXPECT_EQ(app.status, "Pasted 7 parts from first.png");
    EXPECT_FLOAT_EQ(app.settings.saturation, 1.3f);
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, -0.2f);

    app.copy_ticks.fill(false);
    app.settings.saturation = 1;
    app.paste_from_previous();
    EXPECT_EQ(app.status, "No parts ticked: tick some in Copy settings (Ctrl+Shift+C)");
    EXPECT_FLOAT_EQ(app.settings.saturation, 1.0f);

    // A previous photo without an edit.
    take_in(app, scratch_ / "plain.png", 60, 40);
    frame();
    take_in(app, scratch_ / "fourth.png", 60, 40);
    app.copy_ticks[static_cast<std::size_t>(Section::colour)] = true;
    app.paste_from_previous();
    EXPECT_EQ(app.status, "plain.png has no edit to paste");
}

}  // namespace
}  // namespace orvan::testing_app
