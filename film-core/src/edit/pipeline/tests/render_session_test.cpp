// The render session: after any change of one setting, of the stock, the
// LUT, the lens correction or the local maps, its render equals a full
// render bit for bit, and it starts from the stage the change touches.

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "edit/lightroom/profile.h"
#include "edit/local/masks.h"
#include "edit/pipeline/kept.h"
#include "edit/pipeline/render.h"
#include "edit/pipeline/session.h"
#include "edit/pipeline/tests/render_testing.h"
#include "edit/settings/params.h"
#include "interchange/lut.h"
#include "lens/correction.h"

namespace orvan::pipeline {
namespace {

using render_testing::busy_film;
using render_testing::rich_negative;
using render_testing::same_bits;
using render_testing::scene;

struct Look {
    const char* name;
    EditParams params;
    FilmStock stock;
    const Lut3d* lut;
};

LinearImage full(const LinearImage& photo, const Look& look, const LensCorrection& lens = {},
                 const LocalMaps* locals = nullptr) {
    LinearImage img = photo;
    EXPECT_TRUE(apply(img, look.params, look.lut, &look.stock, lens, locals));
    return img;
}

LinearImage through(Session& session, const Look& look, const LensCorrection& lens = {},
                    const LocalMaps* locals = nullptr) {
    LinearImage out;
    EXPECT_TRUE(session.render(out, look.params, look.lut, &look.stock, lens, locals));
    return out;
}

const Lut3d& profile_lut() {
    static const Lut3d lut = [] {
        const CurvePoint pts[] = {{0, 0}, {0.5f, 0.62f}, {1, 1}};
        auto made = profile::Profile::from_tables(std::nullopt, std::nullopt, pts);
        return Lut3d::from_profile(std::make_shared<const profile::Profile>(std::move(*made)),
                                   "lift");
    }();
    return lut;
}

// The rich negative with a reach its layers show across on these small
// pictures.
FilmStock spreading() {
    FilmStock s = rich_negative();
    s.interlayer_spread = 600;
    return s;
}

// The film on with every map; the film off with Lightroom's tools, which
// measure the photo; the film on through a profile carried by a LUT; the
// film on with a Mist diffusion, whose map is made before the exposure.
std::vector<Look> looks() {
    EditParams off = busy_film();
    off.film_amount = 0;
    off.highlights = -0.4f;
    off.shadows = 0.3f;
    off.clarity = 0.3f;
    off.dehaze = 0.2f;
    off.grain_amount = 0.3f;
    EditParams lifted = busy_film();
    lifted.exposure_ev = 0.4f;
    lifted.clarity = 0;
    EditParams mist = busy_film();
    mist.diffusion_kind = 0;
    mist.exposure_ev = -0.3f;
    mist.clarity = mist.texture = 0;
    return {{"film", busy_film(), spreading(), nullptr},
            {"film_off", off, spreading(), nullptr},
            {"profile", lifted, spreading(), &profile_lut()},
            {"mist", mist, spreading(), nullptr}};
}

TEST(Session, EveryChangeOfOneSettingRendersAsTheFullRender) {
    // Each float of the settings moved two ways from each look, rendered
    // after the look, then the look again: always the full render's bits.
    const auto photo = std::make_shared<const LinearImage>(scene(32, 24));
    for (const Look& look : looks()) {
        Session session;
        session.set_photo(photo);
        const LinearImage base = full(*photo, look);
        ASSERT_TRUE(same_bits(through(session, look), base)) << look.name;
        const auto floats = look.params.as_floats();
        for (std::size_t i = 0; i < floats.size(); ++i) {
            for (float step : {0.61f, -1.0f}) {
                auto moved = floats;
                moved[i] = floats[i] + step;
                Look changed = look;
                changed.params = EditParams::from_floats(moved);
                ASSERT_TRUE(same_bits(through(session, changed), full(*photo, changed)))
                    << look.name << ": float " << i << " moved by " << step;
            }
            ASSERT_TRUE(same_bits(through(session, look), base))
                << look.name << ": back from float " << i;
        }
    }
}

TEST(Session, ChangesBeyondTheSettingsRenderAsTheFullRender) {
    const auto photo = std::make_shared<const LinearImage>(scene(40, 30));
    Look look = looks()[0];
    Session session;
    session.set_photo(photo);
    through(session, look);

    // Another stock, with its development and halo.
    Look other = look;
    other.stock.base = 60;
    other.stock.red.gamma *= 1.1f;
    EXPECT_TRUE(same_bits(through(session, other), full(*photo, other)));
    through(session, look);
    // A LUT, then another.
    const Lut3d warm = Lut3d::identity(5);
    Look tabled = look;
    tabled.lut = &warm;
    EXPECT_TRUE(same_bits(through(session, tabled), full(*photo, tabled)));
    EXPECT_EQ(session.last_start(), Stage::pixels);
    tabled.lut = &profile_lut();
    EXPECT_TRUE(same_bits(through(session, tabled), full(*photo, tabled)));
    EXPECT_EQ(session.last_start(), Stage::layers);
    // A lens correction placed for a crop.
    LensCorrection moved;
    moved.centre = {0.4f, 0.55f};
    moved.scale = 1.1f;
    Look distorted = look;
    distorted.params.lens_manual_distortion = 0.3f;
    EXPECT_TRUE(same_bits(through(session, distorted, moved), full(*photo, distorted, moved)));
    EXPECT_EQ(session.last_start(), Stage::picture);
    // Masks on the light and on the print.
    Mask mask;
    mask.shape.form = Shape::Radial{{0.5f, 0.5f}, {0.3f, 0.2f}, 0, 0.5f};
    mask.settings.exposure = 0.7f;
    mask.settings.contrast = 0.4f;
    const auto maps = LocalMaps::masks_only(std::span(&mask, 1), {}, {}, 40, 30);
    ASSERT_TRUE(maps.has_value());
    EXPECT_TRUE(same_bits(through(session, look, {}, &*maps), full(*photo, look, {}, &*maps)));
    EXPECT_EQ(session.last_start(), Stage::picture);
    EXPECT_TRUE(same_bits(through(session, look, {}, &*maps), full(*photo, look, {}, &*maps)));
    EXPECT_EQ(session.last_start(), Stage::output);
}

TEST(Session, StartsFromTheFirstStageAChangeTouches) {
    const auto photo = std::make_shared<const LinearImage>(scene(48, 32));
    // Without Clarity and Texture, whose midtones follow the exposure.
    Look look = looks()[0];
    look.params.clarity = look.params.texture = 0;
    Session session;
    session.set_photo(photo);
    through(session, look);
    EXPECT_EQ(session.last_start(), Stage::picture);
    struct Case {
        const char* name;
        void (*change)(EditParams&);
        Stage start;
    };
    const Case cases[] = {
        {"nothing", [](EditParams&) {}, Stage::output},
        {"grain", [](EditParams& p) { p.grain_amount = 0.7f; }, Stage::pixels},
        {"vignette", [](EditParams& p) { p.vignette_amount = 0.5f; }, Stage::pixels},
        {"print exposure", [](EditParams& p) { p.print_exposure = 0.3f; }, Stage::pixels},
        {"contrast", [](EditParams& p) { p.contrast = 1.2f; }, Stage::pixels},
        {"film amount", [](EditParams& p) { p.film_amount = 0.8f; }, Stage::pixels},
        {"scan sharpness", [](EditParams& p) { p.scan_sharpness = -0.2f; }, Stage::output},
        {"push", [](EditParams& p) { p.push_pull_stops = 1; }, Stage::layers},
        {"colour chrome", [](EditParams& p) { p.color_chrome = 0.4f; }, Stage::layers},
        {"exposure", [](EditParams& p) { p.exposure_ev = 0.3f; }, Stage::maps},
        {"temperature", [](EditParams& p) { p.temperature = 0.2f; }, Stage::maps},
        {"halation", [](EditParams& p) { p.halation_amount = 0.5f; }, Stage::maps},
        {"dehaze", [](EditParams& p) { p.dehaze = 0.5f; }, Stage::presence},
        {"sharpening", [](EditParams& p) { p.sharpen_amount = 0.2f; }, Stage::picture},
        {"clarity", [](EditParams& p) { p.clarity = 0.1f; }, Stage::presence},
        {"texture", [](EditParams& p) { p.texture = -0.3f; }, Stage::presence},
        {"exposure with Texture",
         [](EditParams& p) {
             p.exposure_ev = 0.3f;
             p.texture = 0.2f;
         },
         Stage::presence},
        {"noise reduction", [](EditParams& p) { p.noise_luma = 0.6f; }, Stage::picture},
    };
    for (const Case& c : cases) {
        Look changed = look;
        c.change(changed.params);
        EXPECT_TRUE(same_bits(through(session, changed), full(*photo, changed))) << c.name;
        EXPECT_EQ(session.last_start(), c.start) << c.name;
        through(session, look);
    }
}

TEST(Session, DehazeTextureAndClarityRenderAfterTheSharpeningWhenItReadsNoneOfThem) {
    // With the film on and noise reduction or sharpening on, the colours
    // after them are kept while the presence tools move; with the film off
    // (the Lightroom tools measure the photo) or nothing before them the
    // picture is made again.
    const auto photo = std::make_shared<const LinearImage>(scene(48, 32));
    struct Case {
        const char* name;
        void (*look)(EditParams&);
        Stage start;
    };
    const Case cases[] = {
        {"noise and sharpening", [](EditParams&) {}, Stage::presence},
        {"sharpening alone", [](EditParams& p) { p.noise_chroma = p.noise_luma = 0; },
         Stage::presence},
        {"luma noise alone", [](EditParams& p) { p.noise_chroma = p.sharpen_amount = 0; },
         Stage::presence},
        {"nothing before them",
         [](EditParams& p) { p.noise_chroma = p.noise_luma = p.sharpen_amount = 0; },
         Stage::picture},
        {"film off", [](EditParams& p) { p.film_amount = 0; }, Stage::picture},
    };
    for (const Case& c : cases) {
        Look look = looks()[0];
        c.look(look.params);
        Session session;
        session.set_photo(photo);
        EXPECT_TRUE(same_bits(through(session, look), full(*photo, look))) << c.name;
        for (auto move :
             {+[](EditParams& p) { p.dehaze = -0.4f; }, +[](EditParams& p) { p.dehaze = 0; },
              +[](EditParams& p) {
                  p.clarity = 0;
                  p.texture = 0.5f;
              }}) {
            Look moved = look;
            move(moved.params);
            EXPECT_TRUE(same_bits(through(session, moved), full(*photo, moved))) << c.name;
            EXPECT_EQ(session.last_start(), c.start) << c.name;
        }
    }
}

TEST(Session, AnExposureChangeKeepsTheMapsMadeBeforeTheExposure) {
    // The halo map and a Mist diffusion map are made before the exposure
    // under a plain scene light and kept; a map cut at a threshold (the
    // glow map, the other diffusion kinds) or one made of a scene light
    // with more than the exposure in it is made again.
    const auto photo = std::make_shared<const LinearImage>(scene(48, 32));
    struct Case {
        const char* name;
        void (*look)(Look&);
        Stage start;
    };
    const Case cases[] = {
        {"halo and Mist", [](Look&) {}, Stage::layers},
        {"no diffusion", [](Look& l) { l.params.diffusion_amount = 0; }, Stage::layers},
        {"layers not spread",
         [](Look& l) {
             l.stock.interlayer = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
         },
         Stage::pixels},
        {"black mist", [](Look& l) { l.params.diffusion_kind = 1; }, Stage::maps},
        {"glow map", [](Look& l) { l.stock.base = 0; }, Stage::maps},
        {"white balance", [](Look& l) { l.params.temperature = 0.2f; }, Stage::maps},
        {"colour filter",
         [](Look& l) {
             l.params.filter_kind = 1;
             l.params.filter_strength = 0.5f;
         },
         Stage::maps},
    };
    for (const Case& c : cases) {
        Look look = looks()[3];
        c.look(look);
        Session session;
        session.set_photo(photo);
        EXPECT_TRUE(same_bits(through(session, look), full(*photo, look))) << c.name;
        for (float ev : {0.45f, -1.2f, 0.0f}) {
            Look moved = look;
            moved.params.exposure_ev = ev;
            EXPECT_TRUE(same_bits(through(session, moved), full(*photo, moved)))
                << c.name << " at " << ev;
            EXPECT_EQ(session.last_start(), c.start) << c.name << " at " << ev;
        }
    }
}

TEST(Session, AnExposureChangeMakesAgainOnlyTheMapsCutAtAThreshold) {
    // A map made before the exposure stays the same one (its cells where
    // they were) while a map beside it that reads the exposure is made
    // again; anything else the maps read moving makes them all again.
    const auto photo = std::make_shared<const LinearImage>(scene(48, 32));
    struct Case {
        const char* name;
        void (*look)(Look&);
        bool halo;  // else a glow map beside a Mist diffusion
    };
    const Case cases[] = {
        {"halo beside black mist", [](Look& l) { l.params.diffusion_kind = 1; }, true},
        {"Mist beside the glow map", [](Look& l) { l.stock.base = 0; }, false},
    };
    const auto kept_map = [](const Kept& k, bool halo) -> const void* {
        return halo ? static_cast<const void*>(k.halo->cells.data())
                    : static_cast<const void*>(k.diffusion->data());
    };
    const auto remade_map = [](const Kept& k, bool halo) -> const void* {
        return halo ? static_cast<const void*>(k.diffusion->data())
                    : static_cast<const void*>(k.glow->data());
    };
    for (const Case& c : cases) {
        Look look = looks()[3];
        c.look(look);
        Kept kept;
        kept.photo = 1;
        LinearImage out;
        render_kept(*photo, out, look.params, look.lut, &look.stock, {}, nullptr, kept);
        const void* first = kept_map(kept, c.halo);
        for (float ev : {0.45f, -1.2f}) {
            Look moved = look;
            moved.params.exposure_ev = ev;
            const void* other = remade_map(kept, c.halo);
            render_kept(*photo, out, moved.params, moved.lut, &moved.stock, {}, nullptr, kept);
            EXPECT_TRUE(same_bits(out, full(*photo, moved))) << c.name << " at " << ev;
            EXPECT_EQ(kept.started, Stage::maps) << c.name;
            EXPECT_EQ(kept_map(kept, c.halo), first) << c.name << " at " << ev;
            EXPECT_NE(remade_map(kept, c.halo), other) << c.name << " at " << ev;
        }
        Look wider = look;
        wider.params.exposure_ev = 0.2f;
        wider.params.halation_radius += 10.0f;
        wider.params.diffusion_radius += 1.0f;
        render_kept(*photo, out, wider.params, wider.lut, &wider.stock, {}, nullptr, kept);
        EXPECT_TRUE(same_bits(out, full(*photo, wider))) << c.name;
        EXPECT_NE(kept_map(kept, c.halo), first) << c.name;
    }
}

TEST(Session, ANewPhotoStartsAgainAndNoPhotoRendersNothing) {
    Session session;
    const Look look = looks()[0];
    LinearImage out;
    ASSERT_TRUE(session.render(out, look.params, nullptr, &look.stock, {}, nullptr));
    EXPECT_EQ(out.width, 0u);
    const auto first = std::make_shared<const LinearImage>(scene(40, 30));
    const auto second = std::make_shared<const LinearImage>(scene(30, 40));
    session.set_photo(first);
    through(session, look);
    session.set_photo(second);
    EXPECT_TRUE(same_bits(through(session, look), full(*second, look)));
    EXPECT_EQ(session.last_start(), Stage::picture);
    session.forget();
    EXPECT_TRUE(same_bits(through(session, look), full(*second, look)));
    EXPECT_EQ(session.last_start(), Stage::picture);
}

TEST(Session, APhotoWithColoursThatAreNoNumbersRendersAsTheFullRender) {
    LinearImage photo = scene(37, 23);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {nan, inf, -inf};
    for (std::size_t i = 0; i < photo.pixel_count(); i += 7) {
        photo.pixels[4 * i + i % 3] = odd[i % 3];
        photo.pixels[4 * i + 3] = 0.5f;
    }
    const auto held = std::make_shared<const LinearImage>(photo);
    for (const Look& look : looks()) {
        Session session;
        session.set_photo(held);
        EXPECT_TRUE(same_bits(through(session, look), full(*held, look))) << look.name;
    }
}

}  // namespace
}  // namespace orvan::pipeline
