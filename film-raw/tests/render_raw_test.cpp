// A RAW photo through the render: at the default settings the decoded
// picture comes out bit for bit, and a film look renders it to finite light.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dng_writer.h"
#include "edit/pipeline/render.h"
#include "edit/settings/params.h"
#include "photo/photo.h"

namespace orvan {
namespace {

using testing::DngContent;

std::filesystem::path bayer_file() {
    DngContent s;
    s.width = 48;
    s.height = 32;
    s.cfa_width = s.cfa_height = 2;
    s.cfa = {0, 1, 1, 2};
    s.white = 1000;
    // Samples run row by row and stay within 100 to 899, below the white of 1000, so none is
    // clipped. At x = 47, y = 31 the sum 611 + 217 = 828 wraps to 28, giving 128.
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x)
            s.data.push_back(static_cast<std::uint16_t>(100 + (x * 13 + y * 7) % 800));
    s.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.8};
    const auto path = testing::scratch_path("render.dng");
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed write
    // the path is still returned.
    EXPECT_TRUE(testing::write_dng(path, s));
    return path;
}

TEST(RenderRaw, DefaultsLeaveTheDecodedPhoto) {
    auto photo = load_photo(bayer_file());
    ASSERT_TRUE(photo.has_value()) << photo.error().text();
    // A copy, because the render changes the photo in place.
    const LinearImage before = *photo;
    ASSERT_TRUE(pipeline::apply_preview(*photo, EditParams{}, nullptr, nullptr));
    // Must hold first: memcmp reads this many floats from both buffers.
    ASSERT_EQ(photo->pixels.size(), before.pixels.size());
    // Compares bits, not values, so even 0.0 turning into -0.0 would fail.
    EXPECT_EQ(std::memcmp(photo->pixels.data(), before.pixels.data(),
                          before.pixels.size() * sizeof(float)),
              0);
}

TEST(RenderRaw, FilmLookGivesFiniteLight) {
    auto photo = load_photo(bayer_file());
    ASSERT_TRUE(photo.has_value());
    EditParams p;
    p.film_amount = 1;
    p.grain_amount = 0.3f;
    p.halation_amount = 1;
    ASSERT_TRUE(pipeline::apply_preview(*photo, p, nullptr, nullptr));
    // Stops at the first NaN or infinity.
    for (float v : photo->pixels) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace orvan
