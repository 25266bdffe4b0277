/*
 * Checks which parts of one edit reach another for a given choice of sections, and that the rest
 * stays the target's. An edit holds its look as TOML text, so the fixture writes its two looks
 * with edit_of and the tests read results back with look_of. copy_sections returns a new edit,
 * which lets each test call it repeatedly on the same pair.
 */
#include "rows/copy_sections.h"

#include <gtest/gtest.h>

#include "app/develop/sections.h"
#include "edit/settings/look.h"

namespace orvan {
namespace {

using develop::Section;

PhotoEdit edit_of(const Look& look, std::string name) {
    PhotoEdit e;
    // The result is dereferenced unchecked, so the looks given here must be ones that can be
    // written as TOML.
    e.look = *look.to_toml();
    e.look_name = std::move(name);
    return e;
}

Look look_of(const PhotoEdit& e) {
    auto look = Look::from_toml(e.look);
    EXPECT_TRUE(look) << e.look;
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded above
    // with the text that did not parse, and the default look lets the caller go on.
    return look ? *look : Look{};
}

// A source with something in every part and a target different in each.
struct Pair : ::testing::Test {
    Look from_look, to_look;
    PhotoEdit source, target;
    void SetUp() override {
        from_look.stock = "caravan_400";
        from_look.lut = "teal.cube";
        from_look.params.exposure_ev = 1.5f;
        from_look.params.grain_amount = 0.4f;
        from_look.params.sharpen_amount = 0.7f;
        // The camera is optional and has to exist before its dials are set through the arrow.
        from_look.camera = CameraControls{};
        from_look.camera->rating_thirds = 3;
        from_look.camera->process = Process::cross_process;
        from_look.camera->expired = 2;
        from_look.camera->filter = LensFilter::orange;
        from_look.camera->toner = Toner::sepia;
        source = edit_of(from_look, "Source look");
        source.masks.push_back(Mask{});
        source.spots.push_back(Spot{});
        source.framing.quarter_turns = 1;
        source.border.style = BorderStyle::White;

        // Neither a camera nor a LUT is set here, so either one found in a result must have come
        // from the copy.
        to_look.stock = "reef_100";
        to_look.params.exposure_ev = -1;
        to_look.params.sharpen_amount = 0.2f;
        target = edit_of(to_look, "Target look");
    }
};

TEST_F(Pair, EachSectionBringsItsSlotsAndItsOwnParts) {
    const Section film[] = {Section::film};
    const PhotoEdit f = rows::copy_sections(source, target, film);
    const Look fl = look_of(f);
    EXPECT_EQ(fl.stock, "caravan_400");
    // Stops the test here if there is no camera, since the lines below dereference it.
    ASSERT_TRUE(fl.camera);  // the target had none: it gets one, zero but for Film's dials
    EXPECT_EQ(fl.camera->rating_thirds, 3);
    EXPECT_EQ(fl.camera->process, Process::cross_process);
    EXPECT_EQ(fl.camera->expired, 2);
    // The source has an orange filter and a sepia toner; Film must leave both behind although they
    // sit in the same camera record as its dials.
    EXPECT_EQ(fl.camera->filter, LensFilter::none);
    EXPECT_EQ(fl.camera->effect, EffectFilter::none);
    EXPECT_EQ(fl.camera->toner, Toner::none);
    EXPECT_EQ(fl.params.exposure_ev, -1);  // Light not copied
    EXPECT_EQ(fl.lut, std::nullopt);
    EXPECT_TRUE(f.masks.empty());
    EXPECT_EQ(f.look_name, "Target look");

    // The reverse of the Film case: filter and toner arrive, while the rating stays 0 although the
    // source has 3. The stock and the sharpening show that the target's own look survives around
    // the copied parts.
    const Section parts[] = {Section::masks, Section::spot_removal, Section::frame,
                             Section::print_toning, Section::lens_filters, Section::look_tools};
    const PhotoEdit p = rows::copy_sections(source, target, parts);
    EXPECT_EQ(p.masks, source.masks);
    EXPECT_EQ(p.spots, source.spots);
    EXPECT_EQ(p.framing, source.framing);
    EXPECT_EQ(p.border, source.border);
    const Look pl = look_of(p);
    EXPECT_EQ(pl.camera->toner, Toner::sepia);
    EXPECT_EQ(pl.camera->filter, LensFilter::orange);
    EXPECT_EQ(pl.camera->rating_thirds, 0);
    EXPECT_EQ(pl.lut, "teal.cube");
    EXPECT_EQ(pl.stock, "reef_100");
    EXPECT_EQ(pl.params.sharpen_amount, 0.2f);  // Detail not copied

    // The inputs stay as they were.
    EXPECT_EQ(look_of(target), to_look);
    EXPECT_TRUE(target.masks.empty());
}

TEST_F(Pair, AnUnreadableSourceCountsAsTheDefaultLook) {
    // The target's exposure of -1 must give way to the default: a source that cannot be parsed
    // still overwrites the chosen section. The checks after it show that the sections not chosen
    // keep the target's values.
    source.look = "this is not a look";
    const Section light[] = {Section::light};
    const Look l = look_of(rows::copy_sections(source, target, light));
    EXPECT_EQ(l.params.exposure_ev, EditParams::defaults().exposure_ev);
    EXPECT_EQ(l.stock, "reef_100");
    EXPECT_EQ(l.lut, std::nullopt);
    EXPECT_EQ(l.params.sharpen_amount, 0.2f);
}

TEST_F(Pair, TheLookNameComesOnlyWithEveryLookSection) {
    // The second case leaves out masks, spot removal, lens corrections and frame and still takes
    // the name, so those do not count as look sections. The third has more sections but lacks one
    // that does count, and keeps the target's name. An empty choice keeps it too.
    const struct {
        std::vector<Section> sections;
        const char* name;
    } cases[] = {
        {{develop::ALL_SECTIONS.begin(), develop::ALL_SECTIONS.end()}, "Source look"},
        {{Section::film, Section::light, Section::colour, Section::lens_filters,
          Section::grain_halation, Section::print_toning, Section::detail, Section::look_tools},
         "Source look"},
        {{Section::film, Section::light, Section::colour, Section::masks, Section::spot_removal,
          Section::lens_filters, Section::grain_halation, Section::print_toning,
          Section::lens_corrections, Section::frame, Section::look_tools},
         "Target look"},  // all but Detail
        {{}, "Target look"},
    };
    for (const auto& c : cases) {
        const PhotoEdit out = rows::copy_sections(source, target, c.sections);
        // The number of sections tells which case failed.
        EXPECT_EQ(out.look_name, c.name) << c.sections.size();
    }
    const PhotoEdit all = rows::copy_sections(source, target, develop::ALL_SECTIONS);
    // Comparing whole looks also catches a field that no section carries: it would keep the
    // target's value wherever the two looks differ.
    EXPECT_EQ(look_of(all), from_look);
}

}  // namespace
}  // namespace orvan
