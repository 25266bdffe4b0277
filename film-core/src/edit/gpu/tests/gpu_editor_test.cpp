// Upload, read-back and display of the GPU edit context: limits, padded
// rows, the small copy, the screen picture and its histogram.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <thread>

#include "color.h"
#include "edit/detail/presence.h"
#include "gpu_fixture.h"

namespace orvan::gpu {
namespace {

using testing::editor;
using testing::filled;

// A fresh context for tests that change its photo or limits.
GpuEditor fresh() {
    // Each call opens its own context, so a lowered limit or an uploaded photo stays out of the
    // tests that share editor().
    auto e = GpuEditor::create();
    EXPECT_TRUE(e) << (e ? "" : e.error().message());
    return std::move(*e);
}

// A test photo in which red follows x and green follows y, so swapped axes, shifted rows or
// padding read as pixels change the values.
LinearImage ramp(std::uint32_t w, std::uint32_t h) {
    LinearImage image = filled(w, h, 0, 0, 0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = &image.pixels[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<float>(x) / static_cast<float>(w);
            p[1] = static_cast<float>(y) / static_cast<float>(h);
            // Blue steps through eleven values from -0.05 to 0.95: pixel (0, 0) gives -0.05 and
            // pixel (1, 1) gives 10 / 10 - 0.05 = 0.95. The negative ones reveal a clamp on the
            // way through the GPU.
            p[2] = static_cast<float>((x * 7 + y * 3) % 11) / 10.0f - 0.05f;
            // Alpha alternates between 0.25 and 0.75 by column, so a render that resets it to 1 is
            // noticed.
            p[3] = 0.25f + 0.5f * static_cast<float>(x % 2);
        }
    return image;
}

TEST(GpuUpload, PaddedRowsAreWholeMultiplesOf256Bytes) {
    struct Case {
        std::uint64_t row, padded;
    };
    // A photo pixel takes 16 bytes and a display pixel 4. For 1000 photo pixels, 16000 bytes round
    // up to 63 × 256 = 16128, while 64 display pixels are already 256 bytes and gain nothing.
    const Case cases[] = {{1000 * 16, 16128}, {1024 * 16, 16384}, {100 * 16, 1792},
                          {100 * 4, 512},     {64 * 4, 256},      {1 * 16, 256}};
    for (const auto& c : cases) EXPECT_EQ(padded_row(c.row), c.padded) << c.row;
    GpuEditor e = fresh();
    ASSERT_TRUE(e.set_image(filled(1000, 800, 0.5f, 0.5f, 0.5f)));
    // The size reports width, height and the padded bytes of a row, not the bare 16000.
    EXPECT_EQ(*e.photo_size(), (std::array<std::uint64_t, 3>{1000, 800, 16128}));
}

TEST(GpuUpload, TheLimitsAreCheckedBeforeAnyWork) {
    GpuEditor e = fresh();
    ASSERT_TRUE(e.set_image(filled(4, 3, 0.2f, 0.3f, 0.4f)));
    // The huge buffer limit leaves the side of 64 pixels as the only limit that can refuse a photo
    // here.
    e.limit_to({64, std::uint64_t{1} << 40});
    EXPECT_TRUE(e.set_image(filled(64, 2, 0, 0, 0)));  // a side equal to the limit
    auto wide = e.set_image(filled(65, 2, 0, 0, 0));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(), GpuError::too_large(65, 2, 64));
    e.limit_to({64, 16384});
    // 4 rows of 16 pixels need 4 × 256 bytes; 40 rows of 26 need 40 × 512.
    EXPECT_TRUE(e.set_image(filled(16, 4, 0.1f, 0.1f, 0.1f)));
    // A row of 26 pixels is 416 bytes and pads to 512, so the error must report 20480 bytes, not
    // the unpadded 16640.
    auto big = e.set_image(filled(26, 40, 0, 0, 0));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), GpuError::out_of_memory(40 * 512, 16384));
    // The photo before the refused ones still renders.
    EXPECT_EQ(*e.photo_size(), (std::array<std::uint64_t, 3>{16, 4, 256}));
    // Rendering shows that the refused uploads left the earlier pixels alone as well as the
    // recorded size.
    auto back = e.render_image(EditParams::defaults());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, filled(16, 4, 0.1f, 0.1f, 0.1f).pixels);
}

// Checks refusal in both states: with no photo before it, the editor still has no size, and with
// one uploaded, that photo stays current.
TEST(GpuUpload, AnEmptyPhotoIsRefusedAndTheLastOneStays) {
    GpuEditor e = fresh();
    EXPECT_EQ(e.set_image(LinearImage{}).error().kind, GpuError::Kind::NoImage);
    EXPECT_FALSE(e.photo_size());
    ASSERT_TRUE(e.set_image(filled(3, 2, 1, 0, 0)));
    // Only the width is set here, so a nonzero width alone must not pass for a photo.
    LinearImage empty_row;
    empty_row.width = 5;
    EXPECT_FALSE(e.set_image(empty_row));
    EXPECT_EQ((*e.photo_size())[0], 3u);
}

// Both ways out, the float render and the screen picture, have to check for a photo first.
TEST(GpuUpload, RendersBeforeAPhotoFailWithNoImage) {
    GpuEditor e = fresh();
    EXPECT_EQ(e.render_image(EditParams::defaults()).error().message(),
              "no image uploaded (call set_image first)");
    EXPECT_EQ(e.show(EditParams::defaults(), true).error().kind, GpuError::Kind::NoImage);
}

TEST(GpuUpload, TheSmallCopyIsAtMost512PixelsLong) {
    struct Case {
        std::uint32_t w, h, sw, sh;
    };
    // The longer side sets the scale: 4000 × 3000 shrinks by 0.128 to 512 × 384, and 3000 × 4001
    // gives 383.9, rounded to 384. For 5000 × 1 the short side would round to 0 and is held at 1.
    const Case cases[] = {{4000, 3000, 512, 384}, {3000, 4001, 384, 512}, {512, 100, 512, 100},
                          {37, 23, 37, 23},       {5000, 1, 512, 1}};
    for (const auto& c : cases) {
        LinearImage image;
        image.width = c.w, image.height = c.h;
        image.pixels.assign(std::size_t{c.w} * c.h * 4, 0.5f);
        const LinearImage s = small_copy(image);
        EXPECT_EQ(s.width, c.sw) << c.w << "×" << c.h;
        EXPECT_EQ(s.height, c.sh) << c.w << "×" << c.h;
    }
    // Each cell is the mean of its box, alpha too; a small photo is copied.
    const LinearImage r = ramp(37, 23);
    EXPECT_EQ(small_copy(r), r);
    LinearImage two = filled(1024, 2, 0, 0, 0, 0);
    // The width is even, so red alternates by column in both rows. Each 2 × 2 box then holds two
    // zeros and two ones, with a mean of 0.5.
    for (std::size_t i = 0; i < 2048; ++i) two.pixels[i * 4] = static_cast<float>(i % 2);
    const LinearImage half = small_copy(two);
    ASSERT_EQ(half.width, 512u);
    ASSERT_EQ(half.height, 1u);  // round(2 × 0.5)
    EXPECT_FLOAT_EQ(half.pixels[0], 0.5f);
    // The source alpha is 0, so a copy that filled in an opaque alpha would fail here.
    EXPECT_FLOAT_EQ(half.pixels[3], 0.0f);
}

TEST(GpuUpload, MeasuresThePhotoOnce) {
    GpuEditor e = fresh();
    EXPECT_EQ(e.measures(), nullptr);
    // The sequence repeats a photo, then changes the pixels at the same size, then changes the
    // size. Measures kept from an earlier photo because the size matches would fail at the third
    // step. The 900 × 700 ramp also exceeds 512 pixels, so its measures must come from the full
    // photo and not from the small copy.
    for (const auto& r : {ramp(64, 48), ramp(64, 48), filled(64, 48, 0.7f, 0.6f, 0.5f), ramp(900, 700)}) {
        ASSERT_TRUE(e.set_image(r));
        EXPECT_EQ(e.measures()->air_light, presence::haze_light(r));
        EXPECT_EQ(e.measures()->lightroom_air_light, presence::lightroom_haze_light(r));
        EXPECT_EQ(e.measures()->tones, tone_ranges::measure(r));
        EXPECT_EQ(*e.small_image(), small_copy(r));
    }
}

TEST(GpuReadBack, ANeutralRenderReturnsThePhotoUnpadded) {
    GpuEditor& e = editor();
    // Widths 100, 37 and 1 need padding at the end of each row, while 64 pixels fill exactly 1024
    // bytes. The shared editor also has to cope with a new size on each pass.
    for (const auto& [w, h] : {std::pair{100u, 7u}, std::pair{37u, 23u}, std::pair{1u, 1u}, std::pair{64u, 2u}}) {
        const LinearImage r = ramp(w, h);
        ASSERT_TRUE(e.set_image(r));
        auto back = e.render_image(EditParams::defaults());
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, r) << w << "×" << h;
    }
}

TEST(GpuReadBack, ASecondPhotoOfTheSameSizeReplacesThePixels) {
    GpuEditor e = fresh();
    ASSERT_TRUE(e.set_image(filled(9, 5, 0.1f, 0.2f, 0.3f)));
    // Showing the first photo before replacing it makes sure that a display result exists which
    // could wrongly be reused.
    ASSERT_TRUE(e.show(EditParams::defaults(), false));
    ASSERT_TRUE(e.set_image(filled(9, 5, 0.6f, 0.5f, 0.4f)));
    auto back = e.render_image(EditParams::defaults());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, filled(9, 5, 0.6f, 0.5f, 0.4f).pixels);
    auto shown = e.show(EditParams::defaults(), false);
    ASSERT_TRUE(shown);
    // The first byte is the red of the second photo, so the screen picture must follow the new
    // upload just as the float render does.
    EXPECT_EQ(shown->pixels[0], color::linear_to_srgb8(0.6f));
}

TEST(GpuDisplay, ABlackPhotoIsLowClippedInBarZero) {
    GpuEditor& e = editor();
    ASSERT_TRUE(e.set_image(filled(100, 30, 0, 0, 0)));
    auto shown = e.show(EditParams::defaults(), true);
    ASSERT_TRUE(shown) << shown.error().message();
    // The picture comes back without row padding: 100 pixels are 400 bytes a row, although 512
    // would be the padded length.
    ASSERT_EQ(shown->pixels.size(), 100u * 30 * 4);
    for (std::size_t i = 0; i < shown->pixels.size(); i += 4) {
        // With clipping marks on, a black pixel is painted (0, 89, 255) and stays opaque.
        ASSERT_EQ(shown->pixels[i], 0);
        ASSERT_EQ(shown->pixels[i + 1], 89);
        ASSERT_EQ(shown->pixels[i + 2], 255);
        ASSERT_EQ(shown->pixels[i + 3], 255);
    }
    for (const auto& bars : shown->histogram.bars) {
        EXPECT_EQ(bars[0], 3000u);
        // Bar 0 already holds all 3000 pixels, so an equal sum means that the other bars are
        // empty.
        EXPECT_EQ(std::accumulate(bars.begin(), bars.end(), 0u), 3000u);
    }
    EXPECT_EQ(shown->histogram.clipped_black, 1.0f);
    EXPECT_EQ(shown->histogram.clipped_white, 0.0f);
    // Without clipping marks black shows black.
    auto plain = e.show(EditParams::defaults(), false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixels[1], 0);
    // The marks are painted on the picture only; the histogram counts the same values with or
    // without them.
    EXPECT_EQ(plain->histogram, shown->histogram);
}

TEST(GpuDisplay, PixelsCountAndShowAsTheDisplayEncodingSays) {
    struct Case {
        // One flat colour with its expected first pixel with and without marks, the bar each
        // channel falls into, and whether the photo counts as clipped white or black.
        std::array<float, 3> rgb;
        std::array<std::uint8_t, 3> clipped, plain;
        std::array<std::size_t, 3> bars;
        bool white, black;
    };
    // Splits the encoded range into 128 bars. 0.18 encodes to about 0.4614 and lands in bar 59,
    // while 1.0 would give 128 and is capped at 127. Negative and NaN inputs have their bar
    // written out in the table, since they cannot go through this cast.
    const auto b = [](float v) { return std::min<std::size_t>(static_cast<std::size_t>(color::srgb_encode(v) * 128), 127); };
    // Rounds to the nearest code, which decides the clipping cases: 0.9996 encodes to about
    // 0.99982, or 254.96, and becomes 255. 0.00015 gives 0.49 and becomes 0, while 0.0003 gives
    // 0.99 and becomes 1.
    const auto e8 = [](float v) { return static_cast<std::uint8_t>(std::floor(color::srgb_encode(v) * 255 + 0.5f)); };
    const Case cases[] = {
        // One channel at exactly 1 is clipped white and turns red.
        {{1.0f, 0.5f, 0.2f}, {255, 0, 0}, {255, e8(0.5f), e8(0.2f)}, {127, b(0.5f), b(0.2f)}, true, false},
        // A film's shoulder below 1 that the screen shows as its white.
        {{0.9996f, 0.5f, 0.2f}, {255, 0, 0}, {255, e8(0.5f), e8(0.2f)}, {127, b(0.5f), b(0.2f)}, true, false},
        // Negative values count in bar 0 and, all shown as code 0, as black.
        {{-0.5f, 0.00015f, -1.0f}, {0, 89, 255}, {0, 0, 0}, {0, b(0.00015f), 0}, false, true},
        // Code 1 is a shade, not black.
        {{0.0003f, 0.0003f, 0.0003f}, {1, 1, 1}, {1, 1, 1}, {b(0.0003f), b(0.0003f), b(0.0003f)}, false, false},
        {{0.18f, 0.18f, 0.18f}, {e8(0.18f), e8(0.18f), e8(0.18f)}, {e8(0.18f), e8(0.18f), e8(0.18f)},
         {b(0.18f), b(0.18f), b(0.18f)}, false, false},
        // Above 1 is clamped: bar 127, not a 129th.
        {{4.0f, 0.99999f, 0.0004f}, {255, 0, 0}, {255, e8(0.99999f), e8(0.0004f)}, {127, 127, b(0.0004f)}, true, false},
        // A NaN channel counts as 0.
        {{std::nanf(""), 0.5f, 0.5f}, {0, e8(0.5f), e8(0.5f)}, {0, e8(0.5f), e8(0.5f)}, {0, b(0.5f), b(0.5f)}, false, false},
    };
    GpuEditor& e = editor();
    for (const auto& c : cases) {
        ASSERT_TRUE(e.set_image(filled(5, 3, c.rgb[0], c.rgb[1], c.rgb[2])));
        for (bool clipping : {true, false}) {
            auto shown = e.show(EditParams::defaults(), clipping);
            ASSERT_TRUE(shown);
            // Only the expected picture depends on the marks. Bars and clipped shares are checked
            // against the same values in both passes.
            const auto& want = clipping ? c.clipped : c.plain;
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(shown->pixels[k], want[k]) << c.rgb[0] << " " << k;
            // All 15 pixels of the 5 × 3 photo share one colour, so each channel's bar must hold
            // the full count.
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(shown->histogram.bars[k][c.bars[k]], 15u) << k;
            EXPECT_EQ(shown->histogram.clipped_white, c.white ? 1.0f : 0.0f);
            EXPECT_EQ(shown->histogram.clipped_black, c.black ? 1.0f : 0.0f);
        }
    }
}

TEST(GpuDisplay, ShowingTwiceCountsOneRenderEachTime) {
    GpuEditor& e = editor();
    // Both sides leave partly filled blocks at the edges, where invocations outside the photo must
    // not be counted.
    const LinearImage r = ramp(131, 67);  // neither side a multiple of 16
    ASSERT_TRUE(e.set_image(r));
    auto first = e.show(EditParams::defaults(), false);
    // The second call would double the counts if the histogram were not cleared between renders.
    auto second = e.show(EditParams::defaults(), false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->histogram, second->histogram);
    EXPECT_EQ(first->pixels, second->pixels);
    std::uint64_t total = 0;
    for (const auto& bars : first->histogram.bars) total += std::accumulate(bars.begin(), bars.end(), 0ull);
    // Each pixel counts once per channel: 3 × 131 × 67 = 26331.
    EXPECT_EQ(total, 3ull * 131 * 67);
    // Every pixel agrees with the CPU's 8-bit encoding of its clamped value.
    for (std::size_t i = 0; i < r.pixel_count(); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            // The ramp's blue goes down to -0.05, so the value is clamped before it is encoded for
            // comparison.
            const float v = std::clamp(r.pixels[i * 4 + k], 0.0f, 1.0f);
            const int want = static_cast<int>(std::floor(color::srgb_encode(v) * 255 + 0.5f));
            // One code of difference is allowed, because the GPU's power function can tip a value
            // near a rounding boundary the other way.
            ASSERT_LE(std::abs(int{first->pixels[i * 4 + k]} - want), 1) << i << " " << k;
        }
}

// A context belongs to one thread at a time: elsewhere every operation
// fails instead of doing nothing, until its thread gives it up.
TEST(GpuThreads, AContextMovesBetweenThreadsOnlyWhenGivenUp) {
    GpuEditor e = fresh();
    ASSERT_TRUE(e.set_image(filled(8, 4, 0.25f, 0.5f, 0.75f)));
    // Starts out as a different error, so the message checked below can only come from the render
    // on the other thread.
    std::expected<LinearImage, GpuError> elsewhere = std::unexpected(GpuError::no_image());
    // Joining at once means the two threads do not use the editor at the same time; the failure
    // comes from ownership alone.
    std::thread([&] { elsewhere = e.render_image(EditParams::defaults()); }).join();
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error().message(), "the GPU failed: the GPU context is in use on another thread");
    // The owning thread has to make this call itself before another thread can take the context.
    e.release();
    std::thread([&] {
        elsewhere = e.render_image(EditParams::defaults());
        // The second thread gives the context up before it ends, which lets the render on the
        // first thread succeed at the end of the test.
        e.release();
    }).join();
    ASSERT_TRUE(elsewhere) << elsewhere.error().message();
    // The photo was uploaded on the first thread and stays with the context when it moves.
    EXPECT_EQ(elsewhere->pixels, filled(8, 4, 0.25f, 0.5f, 0.75f).pixels);
    EXPECT_TRUE(e.render_image(EditParams::defaults()));
}

}  // namespace
}  // namespace orvan::gpu
