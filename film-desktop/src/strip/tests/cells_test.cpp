// The cells of a setting strip and of a camera strip: what each renders
// with, what choosing it applies, and which one is the photo's own.

#include "strip/cells.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvan::strip {
namespace {

using sliders::SliderSpec;

constexpr SliderSpec EXPOSURE = SliderSpec::units(-5, 5, 2, " EV");

TEST(StripCells, ASettingCellMovesOneSettingAndFoldsInLookBAndTheCamera) {
    EditParams a;
    a.exposure_ev = 0.5f;
    std::optional<LookB> b = LookB{"b", EditParams{}};
    b->settings.contrast = 2;
    CameraControls camera;
    camera.rating_thirds = 3;  // one stop faster: pushed
    const PhotoLook photo{a, b, 0.5f, camera};
    const std::uint32_t slot = offsetof(EditParams, exposure_ev) / 4;
    const Variant v = variant_at(photo, slot, EXPOSURE, -1);
    EXPECT_EQ(v.raw.exposure_ev, -1);
    EXPECT_EQ(v.raw.contrast, 1);  // the raw copy is look A's alone
    EditParams expected = a;
    expected.exposure_ev = -1;
    EXPECT_EQ(v.effective, camera.apply(EditParams::blend(expected, b->settings, 0.5f)));
    // A slot past the record changes nothing.
    EXPECT_EQ(variant_at(photo, 460, EXPOSURE, 3).raw, a);
}

TEST(StripCells, OnlyTheExactPositionIsCurrent) {
    const EditParams a;
    const std::optional<LookB> no_b;
    const CameraControls camera;
    const PhotoLook photo{a, no_b, 0, camera};
    const std::vector<float> positions = {-1, 0, 1};
    const std::uint32_t slot = offsetof(EditParams, exposure_ev) / 4;
    auto cells = setting_strip_cells(positions, slot, EXPOSURE, photo, nullptr, nullptr, 0);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].label, "-1.00 EV");
    EXPECT_FALSE(cells[0].current);
    EXPECT_TRUE(cells[1].current);
    EXPECT_FALSE(cells[1].favourite);
    EXPECT_FALSE(cells[1].favourite_id);
    const auto* pick = std::get_if<Pick::Settings>(&cells[2].pick.choice);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->settings.exposure_ev, 1);
    // A current position between the rounded values marks none.
    cells = setting_strip_cells(positions, slot, EXPOSURE, photo, nullptr, nullptr, 0.004f);
    for (const StripCell& c : cells) EXPECT_FALSE(c.current);
}

TEST(StripCells, CameraCellsAreLabelledByTheVariedDial) {
    EditParams base;
    CameraControls current;
    current.filter = LensFilter::red;
    const auto variants = current.test_strip(CameraDial::filter, 0);
    const auto cells =
        camera_strip_cells(variants, CameraDial::filter, 400, base, nullptr, nullptr, current);
    ASSERT_EQ(cells.size(), variants.size());
    int current_cells = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].label, variants[i].dial_label(CameraDial::filter, 400));
        EXPECT_EQ(cells[i].settings, variants[i].apply(base));
        EXPECT_EQ(std::get<Pick::Camera>(cells[i].pick.choice).controls, variants[i]);
        current_cells += cells[i].current;
    }
    EXPECT_EQ(current_cells, 1);
}

}  // namespace
}  // namespace orvan::strip
