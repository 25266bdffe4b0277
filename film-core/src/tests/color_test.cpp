// The sRGB curve, its tables and the conversions to 8- and 16-bit samples.

#include "color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "linear_image.h"

namespace orvan {
namespace {

TEST(Color, TablesFollowTheCurve) {
    const auto t = color::srgb_encode_table();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[16383], color::srgb_encode(1.0f));
    EXPECT_EQ(t[1], 12.92f * (1.0f / 16383.0f));  // below the linear knee
    EXPECT_EQ(t[2949], color::srgb_encode(2949.0f / 16383.0f));
    const auto b = color::srgb8_table();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[16383], 255);
    // Codes may repeat from one entry to the next but must not fall, or a brighter pixel could
    // come out darker.
    for (std::size_t i = 1; i < color::kTableSize; ++i) ASSERT_LE(b[i - 1], b[i]) << i;
}

TEST(Color, TableIndexClampsAndMapsNanToZero) {
    // 0.18 * 16383 = 2948.94, so the index is rounded to the nearest entry, not cut to 2948.
    EXPECT_EQ(color::table_index(0.18f), 2949u);
    EXPECT_EQ(color::table_index(-1.0f), 0u);
    EXPECT_EQ(color::table_index(2.0f), 16383u);
    // Converting NaN or infinity to an integer is undefined in C++, so the index has to be settled
    // before any such conversion.
    EXPECT_EQ(color::table_index(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(color::table_index(std::numeric_limits<float>::infinity()), 16383u);
}

TEST(Color, LinearToSrgb8) {
    // The curve gives about 0.4614 for 0.18, and 255 times that is 117.65, hence 118.
    EXPECT_EQ(color::linear_to_srgb8(0.18f), 118);
    EXPECT_EQ(color::linear_to_srgb8(-0.3f), 0);
    EXPECT_EQ(color::linear_to_srgb8(2.0f), 255);
    EXPECT_EQ(color::linear_to_srgb8(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Color, FirstUseFromManyThreadsSeesOneTable) {
    std::vector<std::thread> threads;
    // Sized beforehand and written by each thread at its own index, so it needs no lock; the joins
    // put the writes before the comparisons.
    std::vector<const float*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = color::srgb_encode_table().data(); });
    for (auto& t : threads) t.join();
    // Equal addresses, not just equal values: the threads must share one table instead of each
    // getting a copy.
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(Color, DecodeInvertsEncode) {
    // 10/255 is about 0.039, on the straight part of the curve, where decoding is a division by
    // 12.92. 128/255 is past the knee and takes the power.
    EXPECT_FLOAT_EQ(color::srgb_decode(10.0f / 255.0f), (10.0f / 255.0f) / 12.92f);
    EXPECT_NEAR(color::srgb_decode(128.0f / 255.0f), 0.2158f, 0.0001f);
    for (float v : {0.001f, 0.01f, 0.18f, 0.5f, 1.0f})
        EXPECT_NEAR(color::srgb_decode(color::srgb_encode(v)), v, 1e-6f) << v;
}

// One pixel is four floats in the order red, green, blue, alpha.
LinearImage one_pixel(float r, float g, float b, float a) {
    LinearImage im = LinearImage::zeros(1, 1);
    im.pixels = {r, g, b, a};
    return im;
}

struct Sample16 {
    float in;
    std::uint16_t out;
};

TEST(Color, ToSrgb16) {
    for (const auto& [in, out] :
         {Sample16{0.18f, 30235}, Sample16{1.0f, 65535}, Sample16{-0.5f, 0}, Sample16{3.0f, 65535},
          Sample16{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        const auto v = one_pixel(in, in, in, 0.25f).to_srgb16();
        // Three samples for a pixel of four floats: the 16-bit form drops alpha.
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], out) << in;
        EXPECT_EQ(v[2], out) << in;
    }
}

TEST(Color, ToSrgba8KeepsAlphaLinear) {
    const auto v = one_pixel(0.18f, 0.0f, 1.0f, 0.5f).to_srgba8();
    // Alpha 0.5 gives 127.5, rounded up to 128; sent through the curve it would be about 188.
    EXPECT_EQ(v, (std::vector<std::uint8_t>{118, 0, 255, 128}));
    // Alpha is clamped as the colours are, so 7.0 does not wrap round in the byte.
    EXPECT_EQ(one_pixel(0, 0, 0, 7.0f).to_srgba8()[3], 255);
}

// The table's codes against the curve: a sweep of floats from below 0 to
// past 1 (a step of a prime number of float bits, so every part of the
// table's runs is met), every float around each code's step, and the
// values the clamp decides.
TEST(Color, Srgb8CodesAreTheCurvesRoundedCodes) {
    const color::Srgb8Codes& code = color::srgb8_codes();
    // A failed ASSERT leaves only this lambda, so the sweep goes on to the next value. The message
    // gives the float's bits, from which the exact input can be rebuilt.
    const auto same = [&](float v) {
        ASSERT_EQ(code(v), color::Srgb8Codes::exact(v)) << std::bit_cast<std::uint32_t>(v);
    };
    // 0x40000000 is the pattern of 2.0f. Stepping through bits instead of values gives each power
    // of two about 841 samples, so the darkest values, where the floats lie closest, are met as
    // often as the bright ones.
    for (std::uint32_t bits = 0; bits < 0x40000000u; bits += 9973) {
        same(std::bit_cast<float>(bits));
        same(-std::bit_cast<float>(bits));
    }
    for (int k = 0; k < 255; ++k) {
        // The first float with code k + 1, by bisection on the curve.
        float low = 0.0f, high = 1.0f;
        // Kept throughout: low has a code of at most k, high a code above k. It holds at the start
        // because 0 gives code 0 and 1 gives 255, and k stops at 254. The loop ends when no float
        // lies between them.
        while (std::nextafter(low, 1.0f) < high) {
            // Positive floats sort as their bit patterns do, so the mean of the patterns halves
            // the number of floats left, and about 30 rounds are enough. The sum fits 32 bits:
            // twice the pattern of 1.0f is 0x7F000000.
            const float mid = std::bit_cast<float>(
                (std::bit_cast<std::uint32_t>(low) + std::bit_cast<std::uint32_t>(high)) / 2);
            (color::Srgb8Codes::exact(mid) > k ? high : low) = mid;
        }
        // Exactly k + 1 just above the step and k just below it, so no code is skipped.
        EXPECT_EQ(code(high), k + 1);
        EXPECT_EQ(code(low), k);
        // The step's upper float and the three below it, then the three above. `i` is a float as
        // well, being declared together with `v`, but counts to 4 exactly.
        for (float v = high, i = 0; i < 4; ++i, v = std::nextafter(v, 0.0f)) same(v);
        for (float v = high, i = 0; i < 4; ++i, v = std::nextafter(v, 2.0f)) same(v);
    }
    // The sweep stays below 2 in size, so infinities and NaN are met only here, in both signs.
    for (const float v :
         {0.0f, -0.0f, 1.0f, std::nextafter(1.0f, 0.0f), 0.0031308f,
          std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
          -std::numeric_limits<float>::quiet_NaN()})
        same(v);
    // `same` shows only that table and curve agree; this fixes the value they agree on.
    EXPECT_EQ(code(std::numeric_limits<float>::quiet_NaN()), 0);
}

// 8-bit rows of a picture by strips are the whole picture's bytes, and a
// strip's rows are its own.
TEST(Color, Srgba8RowsAreTheWholePicturesRows) {
    LinearImage im = LinearImage::zeros(37, 23);
    // Values run from -0.05 to 1.05, so both ends of the clamp are used. A cycle of 89 fits
    // neither the four channels nor the 148 floats of a row, so a strip taken from the wrong row
    // would not match by chance.
    for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = (i % 89) / 80.0f - 0.05f;
    const auto whole = im.to_srgba8();
    for (const std::uint32_t first : {0u, 5u, 22u}) {
        // The strip from row 22 has a single row, since the picture ends at 23; the others have
        // the full 7.
        const std::uint32_t rows = std::min(7u, im.height - first);
        std::vector<std::uint8_t> strip(std::size_t{rows} * im.width * 4);
        im.srgba8_rows(first, rows, strip);
        EXPECT_TRUE(std::equal(strip.begin(), strip.end(),
                               whole.begin() + std::size_t{first} * im.width * 4))
            << first;
    }
}

TEST(Color, ConversionsOfEmptyAndLargeImages) {
    EXPECT_TRUE(LinearImage{}.to_srgb16().empty());
    EXPECT_TRUE(LinearImage{}.to_srgba8().empty());
    // Larger than one work item, so several items write their own pixels.
    LinearImage im = LinearImage::zeros(300, 200);
    for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = (i % 97) / 96.0f;
    const auto v = im.to_srgba8();
    // 599 shares no factor with the width of 300, so the 101 pixels checked fall in changing
    // columns all the way down the picture. Alpha is left out because it does not follow the
    // curve.
    for (std::size_t p = 0; p < 60000; p += 599)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(v[p * 4 + c], static_cast<std::uint8_t>(std::round(
                                        255.0f * color::srgb_encode(im.pixels[p * 4 + c]))));
}

}  // namespace
}  // namespace orvan

namespace orvan::color {
namespace {

TEST(Hsv, CasesAndRoundTrip) {
    struct Case {
        std::array<float, 3> rgb;
        float hue, saturation, value;
    };
    // In the last case blue is highest and the spread is 0.4 - 0.1 = 0.3, so the hue is 60 * (4 +
    // (0.2 - 0.1) / 0.3) = 260 and the saturation 0.3 / 0.4 = 0.75. Grey and black have no spread,
    // and black would also divide by a zero value; both must give plain zeros.
    const Case cases[] = {{{1, 0, 0}, 0, 1, 1},
                          {{1, 1, 0}, 60, 1, 1},  // red wins the tie
                          {{0, 1, 1}, 180, 1, 1},
                          {{1, 0, 1}, 300, 1, 1},  // red over blue
                          {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
                          {{0, 0, 0}, 0, 0, 0},
                          {{0.2f, 0.1f, 0.4f}, 260, 0.75f, 0.4f}};
    for (const Case& c : cases) {
        const Hsv h = rgb_to_hsv(c.rgb);
        EXPECT_NEAR(h.hue, c.hue, 1e-4f);
        EXPECT_NEAR(h.saturation, c.saturation, 1e-6f);
        EXPECT_EQ(h.value, c.value);
        const std::array<float, 3> back = hsv_to_rgb(h.hue, h.saturation, h.value);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c.rgb[k], 1e-6f);
    }
    // Hues wrap; anything past the last sector is read as it.
    EXPECT_EQ(hsv_to_rgb(-60, 1, 1), hsv_to_rgb(300, 1, 1));
    EXPECT_EQ(hsv_to_rgb(720, 1, 1), hsv_to_rgb(0, 1, 1));
    // 6.0 is the far end of the last sector, where blue has fallen to 0 and pure red is left, the
    // same colour as at sector 0.
    EXPECT_EQ(hue_sector_rgb(6.0f, 1, 1), (std::array<float, 3>{1, 0, 0}));
}

}  // namespace
}  // namespace orvan::color
