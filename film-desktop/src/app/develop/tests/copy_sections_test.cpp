// Parts of one edit copied onto another: each section's settings and its
// other parts, a look that does not read, the camera table a copy brings,
// and when the result takes the source's look name.

#include "app/develop/copy_sections.h"

#include <gtest/gtest.h>

#include "app/looks.h"
#include "edit/settings/look.h"

namespace orvan::develop {
namespace {

// An edit holds its look as TOML text, so the look is written out here. Framing, border, masks and
// spots stay at their defaults, since they lie beside that text.
PhotoEdit edit_of(const Look& look, std::string name) {
    PhotoEdit e;
    e.look = look.to_toml().value();
    e.look_name = std::move(name);
    return e;
}

// The way back from the text. The look has to be readable, so a test that reads a result through
// this also relies on copy_sections having written a valid one.
Look look_of(const PhotoEdit& e) { return looks::look_from_text(e.look).value(); }

// A source that differs from the defaults in every part a section carries.
PhotoEdit rich_source() {
    Look l;
    l.stock = "caravan_400";
    l.lut = "teal.cube";
    l.params.exposure_ev = 1.5f;
    l.params.saturation = 0.4f;
    l.params.film_amount = 0.8f;
    l.params.grain_amount = 0.6f;
    l.params.sharpen_amount = 0.7f;
    CameraControls c;
    c.rating_thirds = 3;
    c.process = Process::bleach_bypass;
    c.expired = 2;
    c.filter = LensFilter::warming;
    c.effect = EffectFilter::mist_1;
    c.toner = Toner::sepia;
    l.camera = c;
    // From here on the parts that lie outside the look text are set, each to something other than
    // its default.
    PhotoEdit e = edit_of(l, "source.toml");
    e.framing.quarter_turns = 1;
    e.framing.straighten = 2.5f;
    e.border.style = BorderStyle::White;
    e.masks.push_back(Mask{});
    e.spots.push_back(Spot{});
    return e;
}

// Exposure and saturation differ from the source's 1.5 and 0.4 as well as from the defaults of 0
// and 1, so a kept value can be told from a copied or a reset one. The look has no camera table.
PhotoEdit plain_target() {
    Look l;
    l.stock = "acacia_160";
    l.params.exposure_ev = -0.5f;
    l.params.saturation = 1.2f;
    return edit_of(l, "target.toml");
}

// Each case copies one section from the same source onto the same target, then looks at the parts
// that should arrive and at some neighbours that should not.
TEST(CopySections, EachSectionBringsItsOwnPartsAndNothingElse) {
    const PhotoEdit source = rich_source();
    const PhotoEdit target = plain_target();
    struct Case {
        Section section;
        void (*check)(const PhotoEdit& out, const Look& look);
    };
    const Case cases[] = {
        {Section::film,
         [](const PhotoEdit& out, const Look& l) {
             EXPECT_EQ(l.stock, "caravan_400");
             EXPECT_FLOAT_EQ(l.params.film_amount, 0.8f);
             // The target has no camera table, so the copy must have made one; the assertion stops
             // the check before the optional is dereferenced.
             ASSERT_TRUE(l.camera);
             EXPECT_EQ(l.camera->rating_thirds, 3);
             EXPECT_EQ(l.camera->process, Process::bleach_bypass);
             EXPECT_EQ(l.camera->expired, 2);
             // The filters and toner are other sections' parts.
             EXPECT_EQ(l.camera->filter, LensFilter::none);
             EXPECT_EQ(l.camera->effect, EffectFilter::none);
             EXPECT_EQ(l.camera->toner, Toner::none);
             EXPECT_FLOAT_EQ(l.params.exposure_ev, -0.5f);
             EXPECT_TRUE(out.masks.empty());
         }},
        {Section::light,
         [](const PhotoEdit& out, const Look& l) {
             // Exposure comes from the source, while saturation keeps the target's 1.2 because it
             // belongs to Colour.
             EXPECT_FLOAT_EQ(l.params.exposure_ev, 1.5f);
             EXPECT_FLOAT_EQ(l.params.saturation, 1.2f);
             EXPECT_EQ(l.stock, "acacia_160");
             EXPECT_EQ(out.framing, Framing{});
         }},
        {Section::masks,
         [](const PhotoEdit& out, const Look&) {
             EXPECT_EQ(out.masks.size(), 1u);
             EXPECT_TRUE(out.spots.empty());
         }},
        {Section::spot_removal,
         [](const PhotoEdit& out, const Look&) {
             EXPECT_EQ(out.spots.size(), 1u);
             EXPECT_TRUE(out.masks.empty());
         }},
        {Section::lens_filters,
         [](const PhotoEdit&, const Look& l) {
             ASSERT_TRUE(l.camera);
             EXPECT_EQ(l.camera->filter, LensFilter::warming);
             EXPECT_EQ(l.camera->effect, EffectFilter::mist_1);
             EXPECT_EQ(l.camera->rating_thirds, 0);
         }},
        {Section::print_toning,
         [](const PhotoEdit& out, const Look& l) {
             // This section reaches into both places: the toner sits in the look's camera table,
             // the border in the edit itself.
             ASSERT_TRUE(l.camera);
             EXPECT_EQ(l.camera->toner, Toner::sepia);
             EXPECT_EQ(out.border.style, BorderStyle::White);
         }},
        {Section::frame,
         [](const PhotoEdit& out, const Look& l) {
             EXPECT_EQ(out.framing.quarter_turns, 1);
             EXPECT_FLOAT_EQ(out.framing.straighten, 2.5f);
             // The source has a white border, but that goes with Print and toning, so copying the
             // frame leaves it out.
             EXPECT_EQ(out.border.style, BorderStyle::None);
             EXPECT_FLOAT_EQ(l.params.exposure_ev, -0.5f);
         }},
        {Section::look_tools,
         [](const PhotoEdit&, const Look& l) { EXPECT_EQ(l.lut, "teal.cube"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SECTION_NAMES[static_cast<std::size_t>(c.section)]);
        const Section one[] = {c.section};
        const PhotoEdit out = copy_sections(source, target, one);
        c.check(out, look_of(out));
        // One section alone does not carry the whole look, so the target keeps its name in each of
        // the cases.
        EXPECT_EQ(out.look_name, "target.toml");
    }
}

TEST(CopySections, AnUnreadableSourceCopiesDefaultsAndKeepsTheTargetsFiles) {
    PhotoEdit source;
    // The doubled equals sign makes the text invalid TOML, so the source has no look to read.
    source.look = "this is = = not a look";
    PhotoEdit target = plain_target();
    // The look is read from the target, given a LUT and written back, because the edit stores text
    // only.
    Look with_lut = look_of(target);
    with_lut.lut = "mine.cube";
    target.look = with_lut.to_toml().value();
    const Section light[] = {Section::light};
    const Look out = look_of(copy_sections(source, target, light));
    // The target had -0.5 here: an unreadable source counts as the defaults and is copied, not
    // skipped.
    EXPECT_FLOAT_EQ(out.params.exposure_ev, EditParams::defaults().exposure_ev);
    EXPECT_EQ(out.stock, "acacia_160");
    EXPECT_EQ(out.lut, "mine.cube");
    EXPECT_FLOAT_EQ(out.params.saturation, 1.2f);
}

// The comparison covers the whole struct, so filter, effect and toner must be neutral although the
// source has all three set.
TEST(CopySections, FilmOntoATargetWithoutCameraGivesNeutralDialsBesideTheCopied) {
    const Section film[] = {Section::film};
    const Look out = look_of(copy_sections(rich_source(), plain_target(), film));
    ASSERT_TRUE(out.camera);
    CameraControls want;
    want.rating_thirds = 3;
    want.process = Process::bleach_bypass;
    want.expired = 2;
    EXPECT_EQ(*out.camera, want);
}

TEST(CopySections, TheSourcesNameComesWithEveryLookMakingSection) {
    const PhotoEdit source = rich_source(), target = plain_target();
    std::vector<Section> all(SECTION_COUNT);
    // The cast relies on the sections being numbered from 0 to SECTION_COUNT - 1 without gaps.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Section>(i);
    EXPECT_EQ(copy_sections(source, target, all).look_name, "source.toml");
    std::vector<Section> no_detail = all;
    // Leaving out a single look-making section is enough to keep the target's name.
    std::erase(no_detail, Section::detail);
    EXPECT_EQ(copy_sections(source, target, no_detail).look_name, "target.toml");
    // Masks, spots, lens corrections and the frame do not make the look.
    const std::vector<Section> look_only = {
        Section::film,           Section::light,        Section::colour, Section::lens_filters,
        Section::grain_halation, Section::print_toning, Section::detail, Section::look_tools};
    EXPECT_EQ(copy_sections(source, target, look_only).look_name, "source.toml");
}

}  // namespace
}  // namespace orvan::develop
