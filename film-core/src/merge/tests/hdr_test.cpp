// The HDR merge against a known scene: frames of a radiance map at 2^k,
// clipped and quantised, must merge to a picture proportional to the
// radiance with steps close to k, shifted frames must line up, a thing
// pasted into one frame must go as a ghost without leaving holes or
// squares, channels that are not finite must stay out; and the merge's
// errors, stop points and fallbacks.

#include "merge/hdr.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "merge/tests/bracket.h"
#include "parallel.h"
#include "photo/photo.h"
#include "support/sort.h"

namespace orvan {
namespace {

using hdr::HdrOptions;
using merge::MergeError;
using testing_bracket::frame;
using testing_bracket::radiance;

// Where the frames' pixel (0, 0) lies in the scene: a stretch with mid-tones
// in every frame and highlights that clip in the brightest.
constexpr std::int64_t kLeft = 360, kTop = 40;

std::vector<LinearImage> bracket(std::uint32_t w, std::uint32_t h, std::vector<float> stops,
                                 int bits, std::vector<align::Offset> shifts = {}) {
    std::vector<LinearImage> frames;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const align::Offset s = i < shifts.size() ? shifts[i] : align::Offset{};
        frames.push_back(frame(w, h, stops[i], bits, kLeft + s.dx, kTop + s.dy));
    }
    return frames;
}

// Ratios of the merged red channel to the scene's radiance at the photo of
// `reference_stops`, over merged pixel (x, y) = scene (x + left, y + top).
std::vector<float> ratios(const LinearImage& merged, float reference_stops, std::int64_t left,
                          std::int64_t top) {
    std::vector<float> out;
    for (std::size_t y = 0; y < merged.height; ++y)
        for (std::size_t x = 0; x < merged.width; ++x) {
            const float r = radiance(std::int64_t(x) + left, std::int64_t(y) + top)[0];
            out.push_back(merged.pixels[(y * merged.width + x) * 4] /
                          (r * std::exp2(reference_stops)));
        }
    std::sort(out.begin(), out.end(), sort::float_total_less);
    return out;
}

float at_fraction(const std::vector<float>& sorted, double q) {
    return sorted[static_cast<std::size_t>(q * double(sorted.size() - 1))];
}

TEST(HdrMerge, MergeIsProportionalToTheRadiance) {
    struct Case {
        int bits;
        double spread;  // of the ratio, between its 1st and 99th percentile
    };
    for (const Case c : {Case{8, 0.06}, Case{16, 0.004}}) {
        const auto frames = bracket(400, 300, {-2, 0, 2}, c.bits);
        const auto merged =
            hdr::merge(frames, {.line_up = false, .ghosts = 0}, merge::never_stop());
        ASSERT_TRUE(merged) << merged.error().text();
        EXPECT_EQ(merged->reference, 1u);
        ASSERT_EQ(merged->stops.size(), 3u);
        EXPECT_NEAR(merged->stops[0], -2, 0.02) << c.bits;
        EXPECT_EQ(merged->stops[1], 0);
        EXPECT_NEAR(merged->stops[2], 2, 0.02);
        ASSERT_EQ(merged->image.width, 400u);
        ASSERT_EQ(merged->image.height, 300u);
        const std::vector<float> r = ratios(merged->image, 0, kLeft, kTop);
        EXPECT_NEAR(at_fraction(r, 0.5), 1, 0.01) << c.bits;
        EXPECT_LT(at_fraction(r, 0.99) - at_fraction(r, 0.01), c.spread) << c.bits;
        for (std::size_t i = 3; i < merged->image.pixels.size(); i += 4)
            ASSERT_EQ(merged->image.pixels[i], 1.0f);
        // The merge holds what no single frame holds: over six stops.
        float lo = 1e9f, hi = 0;
        for (std::size_t i = 0; i < merged->image.pixels.size(); i += 4)
            lo = std::min(lo, merged->image.pixels[i]), hi = std::max(hi, merged->image.pixels[i]);
        EXPECT_GT(std::log2(hi / lo), 6);
    }
}

TEST(HdrMerge, OrderComesFromTheKeysAndResultsStayInInputOrder) {
    // Brightest first, five frames, one of them 1.5 stops.
    const auto frames = bracket(320, 240, {2, -1.5f, 0, -3, 1}, 16);
    const auto merged = hdr::merge(frames, {.line_up = false}, merge::never_stop());
    ASSERT_TRUE(merged) << merged.error().text();
    EXPECT_EQ(merged->reference, 2u);
    const float want[] = {2, -1.5f, 0, -3, 1};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(merged->stops[i], want[i], 0.02) << i;
    EXPECT_EQ(merged->offsets, std::vector<align::Offset>(5));
}

TEST(HdrMerge, TwoExposuresTakeTheBrighterAsReference) {
    const auto frames = bracket(200, 150, {0, -2}, 16);
    const auto merged = hdr::merge(frames, {}, merge::never_stop());
    ASSERT_TRUE(merged) << merged.error().text();
    EXPECT_EQ(merged->reference, 0u);
    EXPECT_NEAR(merged->stops[1], -2, 0.02);
}

TEST(HdrMerge, HandheldFramesLineUpToTheirExactOffsets) {
    // Frame i shows the scene moved by its shift: the reference is the
    // middle exposure, whose shift the others are measured against.
    const auto frames = bracket(640, 480, {-2, 0, 2}, 16, {{5, -3}, {0, 0}, {-7, 4}});
    const auto merged = hdr::merge(frames, {.line_up = true}, merge::never_stop());
    ASSERT_TRUE(merged) << merged.error().text();
    EXPECT_EQ(merged->offsets, (std::vector<align::Offset>{{5, -3}, {0, 0}, {-7, 4}}));
    // Common area: left 5, top 4, right 640 − 7, bottom 480 − 3.
    EXPECT_EQ(merged->image.width, 640u - 7 - 5);
    EXPECT_EQ(merged->image.height, 480u - 3 - 4);
    const std::vector<float> r = ratios(merged->image, 0, kLeft + 5, kTop + 4);
    EXPECT_NEAR(at_fraction(r, 0.5), 1, 0.01);
    EXPECT_LT(at_fraction(r, 0.99) - at_fraction(r, 0.01), 0.004);
}

TEST(HdrMerge, APastedThingIsRemovedAsAGhost) {
    auto frames = bracket(320, 240, {-2, 0, 2}, 16);
    // A thing three stops darker than the scene walks into the bright frame,
    // covering blocks 10..14 across and 10..14 down.
    for (std::size_t y = 80; y < 120; ++y)
        for (std::size_t x = 80; x < 120; ++x)
            for (int c = 0; c < 3; ++c) frames[2].pixels[(y * 320 + x) * 4 + c] *= 0.125f;
    // Low strength: a clean bracket loses no block.
    const auto clean = hdr::merge(bracket(320, 240, {-2, 0, 2}, 16),
                                  {.line_up = false, .ghosts = 1}, merge::never_stop());
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->ghost_blocks, 0u);
    const auto kept = hdr::merge(frames, {.line_up = false, .ghosts = 0}, merge::never_stop());
    const auto cleaned = hdr::merge(frames, {.line_up = false, .ghosts = 1}, merge::never_stop());
    ASSERT_TRUE(kept && cleaned);
    // The five by five blocks, widened by one on every side.
    EXPECT_EQ(cleaned->dropped_blocks, (std::vector<std::uint64_t>{0, 0, 49}));
    EXPECT_EQ(cleaned->ghost_blocks, 49u);
    EXPECT_EQ(kept->ghost_blocks, 0u);
    double worst_kept = 0, worst_cleaned = 0;
    for (std::size_t y = 80; y < 120; ++y)
        for (std::size_t x = 80; x < 120; ++x) {
            const float want = radiance(std::int64_t(x) + kLeft, std::int64_t(y) + kTop)[0];
            const std::size_t i = (y * 320 + x) * 4;
            worst_kept =
                std::max(worst_kept, double(std::fabs(std::log2(kept->image.pixels[i] / want))));
            worst_cleaned = std::max(worst_cleaned,
                                     double(std::fabs(std::log2(cleaned->image.pixels[i] / want))));
        }
    EXPECT_GT(worst_kept, 0.5);
    EXPECT_LT(worst_cleaned, 0.01);
    // Off for any strength but 1, 2 and 3.
    const auto seven = hdr::merge(frames, {.line_up = false, .ghosts = 7}, merge::never_stop());
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->image, kept->image);
    EXPECT_EQ(seven->ghost_blocks, 0u);
}

// A scene of three zones, exposed at −5, 0 and +4 stops as 8-bit frames:
// shadows (x < 96) that only the bright frame shows well, mid-tones that
// only the reference shows well (the dark frame holds them in two or three
// levels, the bright one clips them), and a band of light tones and one of
// deep mid-tones from which the exposure steps are measured.
float zoned(std::int64_t x, std::int64_t y) {
    const double tex = 0.8 + 0.4 * testing_bracket::cell_value(x, y, 5, 11);
    const double base = y >= 200 ? 0.03 : x < 96 ? 0.015 : x < 224 ? 0.3 : 0.7;
    return float(base * tex);
}

std::vector<LinearImage> zoned_bracket() {
    std::vector<LinearImage> frames;
    for (const float stops : {-5.0f, 0.0f, 4.0f}) {
        LinearImage f = LinearImage::uninitialised(320, 240);
        for (std::size_t y = 0; y < 240; ++y)
            for (std::size_t x = 0; x < 320; ++x) {
                const float v =
                    std::fmin(zoned(std::int64_t(x), std::int64_t(y)) * std::exp2(stops), 1.0f);
                float* p = f.pixels.data() + (y * 320 + x) * 4;
                p[0] = p[1] = p[2] = std::nearbyint(v * 255) / 255, p[3] = 1;
            }
        frames.push_back(std::move(f));
    }
    return frames;
}

TEST(HdrMerge, AGhostInTheShadowsLeavesTheReferenceWhereItAloneIsGood) {
    auto frames = zoned_bracket();
    // A thing half as bright as the shadows walks through the bright frame,
    // up to the mid-tones: the reference, which shows the shadows dimly,
    // judges them, so the bright frame is dropped and the reference never.
    for (std::size_t y = 64; y < 128; ++y)
        for (std::size_t x = 56; x < 96; ++x)
            for (int c = 0; c < 3; ++c) frames[2].pixels[(y * 320 + x) * 4 + c] *= 0.5f;
    const auto merged = hdr::merge(frames, {.line_up = false, .ghosts = 2}, merge::never_stop());
    ASSERT_TRUE(merged) << merged.error().text();
    ASSERT_EQ(merged->reference, 1u);
    EXPECT_GT(merged->dropped_blocks[2], 0u);
    EXPECT_EQ(merged->dropped_blocks[1], 0u);
    // The mid-tones next to it are the reference's alone: no block of them
    // is left to the two or three levels of the dark frame.
    double worst = 0;
    for (std::size_t y = 0; y < 200; ++y)
        for (std::size_t x = 96; x < 224; ++x) {
            const float want = zoned(std::int64_t(x), std::int64_t(y));
            worst = std::max(
                worst,
                double(std::fabs(std::log2(merged->image.pixels[(y * 320 + x) * 4] / want))));
        }
    EXPECT_LT(worst, 0.02);
}

// A meadow (a Debian wallpaper, linear, reduced to 480 × 384) lit so that
// its median luminance is `median` in the reference, with a strip of sky
// twelve times brighter along the top from which the darker step can be
// measured; a magenta patch of largest channel `level` stands at kPatch in
// the reference and kMoved further right in the others, optionally before
// a green hedge of its own luminance. Frames at −2, 0 and +2 stops,
// clipped and 16-bit. `scene` gets the light without the patch, on the
// reference's scale.
constexpr std::size_t kPatch = 40, kPatchTop = 150, kPatchSide = 64, kMoved = 256;

std::vector<LinearImage> walk_through_meadow(float median, float level, bool hedge,
                                             LinearImage& scene) {
    static const LinearImage meadow = [] {
        const auto photo = load_photo("/usr/share/backgrounds/mate/nature/GreenMeadow.jpg");
        EXPECT_TRUE(photo) << "GreenMeadow.jpg is missing (scripts/deps installs it)";
        return photo ? photo->downscale(480) : LinearImage::zeros(480, 384);
    }();
    scene = meadow;
    std::vector<float> luma = merge::luma_map(scene);
    const float k = median / parallel::select(std::span<const float>(luma), luma.size() / 2);
    for (std::size_t i = 0; i < scene.pixel_count(); ++i)
        for (int c = 0; c < 3; ++c) scene.pixels[i * 4 + c] *= k * (i < 48 * scene.width ? 12 : 1);
    const float green =
        level * (0.2126f + 0.1f * 0.7152f + 0.0722f) / (0.3f * 0.2126f + 0.7152f + 0.15f * 0.0722f);
    for (std::size_t y = kPatchTop - 16; hedge && y < kPatchTop + kPatchSide + 16; ++y)
        for (std::size_t x = kPatch + kMoved - 16; x < kPatch + kMoved + kPatchSide + 16; ++x) {
            float* p = scene.pixels.data() + (y * scene.width + x) * 4;
            p[0] = 0.3f * green, p[1] = green, p[2] = 0.15f * green;
        }
    std::vector<LinearImage> frames;
    for (const float stops : {-2.0f, 0.0f, 2.0f}) {
        LinearImage f = scene;
        const std::size_t x0 = stops == 0 ? kPatch : kPatch + kMoved;
        for (std::size_t y = kPatchTop; y < kPatchTop + kPatchSide; ++y)
            for (std::size_t x = x0; x < x0 + kPatchSide; ++x) {
                float* p = f.pixels.data() + (y * f.width + x) * 4;
                p[0] = p[2] = level, p[1] = 0.1f * level;
            }
        for (std::size_t i = 0; i < f.pixel_count(); ++i)
            for (int c = 0; c < 3; ++c) {
                float& v = f.pixels[i * 4 + c];
                v = std::nearbyint(std::fmin(v * std::exp2(stops), 1.0f) * 65535) / 65535;
            }
        frames.push_back(std::move(f));
    }
    return frames;
}

TEST(HdrMerge, AThingWalkingThroughShadeGoesWholeOrStaysWhole) {
    // Where the other frames had the patch, almost nothing of it is left;
    // where the reference has it, it is shown whole or not at all, never
    // in blocks: in a dim meadow, whose blocks the reference exposes about
    // as well as the bright frame does, and in one four times brighter;
    // and, in the dim one, in front of a hedge as bright as the patch,
    // which only its colour tells apart.
    struct Case {
        float median, level;
        bool hedge;
    };
    for (const Case c :
         {Case{0.025f, 0.01f, false}, Case{0.025f, 0.02f, false}, Case{0.025f, 0.07f, true},
          Case{0.1f, 0.01f, false}, Case{0.1f, 0.02f, false}}) {
        LinearImage scene;
        const auto frames = walk_through_meadow(c.median, c.level, c.hedge, scene);
        const auto merged = hdr::merge(frames, {.line_up = true, .ghosts = 3}, merge::never_stop());
        ASSERT_TRUE(merged) << merged.error().text();
        ASSERT_EQ(merged->offsets, std::vector<align::Offset>(3));
        ASSERT_EQ(merged->image.width, scene.width);
        // Nearer the patch than the meadow behind it, in log RGB.
        const float patch[3] = {c.level, 0.1f * c.level, c.level};
        const auto apart = [](const float* a, const float* b) {
            double d = 0;
            for (int k = 0; k < 3; ++k)
                d += std::pow(std::log2(std::fmax(a[k], 1e-5f) / std::fmax(b[k], 1e-5f)), 2);
            return d;
        };
        const auto patch_share = [&](std::size_t left) {
            std::size_t like = 0;
            for (std::size_t y = kPatchTop; y < kPatchTop + kPatchSide; ++y)
                for (std::size_t x = left; x < left + kPatchSide; ++x) {
                    const std::size_t i = (y * scene.width + x) * 4;
                    const float* v = &merged->image.pixels[i];
                    like += apart(v, patch) < apart(v, &scene.pixels[i]);
                }
            return double(like) / double(kPatchSide * kPatchSide);
        };
        const double moved = patch_share(kPatch + kMoved), own = patch_share(kPatch);
        EXPECT_LE(moved, 0.05) << c.median << " " << c.level << " " << c.hedge;
        EXPECT_TRUE(own >= 0.9 || own <= 0.1)
            << own << " at " << c.median << " " << c.level << " " << c.hedge;
    }
}

TEST(HdrMerge, ADroppedFrameFadesOutInsteadOfEndingInASquare) {
    // Float frames at −1, 0 and +1 stops of a scene that all three show
    // well; the bright one darkened by a soft shadow, 3 stops at its
    // centre, fading to nothing 48 pixels away. The blocks that differ by
    // more than a stop are dropped, and around them the frame comes back
    // gradually: the merged picture, against the scene, changes from one
    // pixel to the next by little more than the shadow's own slope, never
    // by a step at a block's edge.
    const auto scene = [](std::size_t x, std::size_t y) {
        return float(0.2 * (0.8 + 0.4 * testing_bracket::cell_value(std::int64_t(x),
                                                                    std::int64_t(y), 5, 3)));
    };
    const auto shadow = [](std::size_t x, std::size_t y) {
        const double d = std::hypot(double(x) - 160, double(y) - 120);
        return 3.0 * std::max(0.0, 1.0 - d / 48);
    };
    std::vector<LinearImage> frames;
    for (const float stops : {-1.0f, 0.0f, 1.0f}) {
        LinearImage f = LinearImage::uninitialised(320, 240);
        for (std::size_t y = 0; y < 240; ++y)
            for (std::size_t x = 0; x < 320; ++x) {
                float v = scene(x, y) * std::exp2(stops);
                if (stops > 0) v *= float(std::exp2(-shadow(x, y)));
                float* p = f.pixels.data() + (y * 320 + x) * 4;
                p[0] = p[1] = p[2] = v, p[3] = 1;
            }
        frames.push_back(std::move(f));
    }
    const auto merged = hdr::merge(frames, {.line_up = false, .ghosts = 1}, merge::never_stop());
    ASSERT_TRUE(merged) << merged.error().text();
    ASSERT_GT(merged->dropped_blocks[2], 0u);
    const auto off = [&](std::size_t x, std::size_t y) {
        return std::log2(double(merged->image.pixels[(y * 320 + x) * 4]) / scene(x, y));
    };
    double steepest = 0;
    for (std::size_t y = 64; y < 176; ++y)
        for (std::size_t x = 104; x < 216; ++x)
            steepest = std::max({steepest, std::fabs(off(x + 1, y) - off(x, y)),
                                 std::fabs(off(x, y + 1) - off(x, y))});
    EXPECT_LT(steepest, 0.1);
}

TEST(HdrMerge, AChannelThatIsNotFiniteNeverReachesThePicture) {
    // Three float frames at −1, 0 and +1 stops; 82 pixels of one of them
    // carry a channel that is not finite. Where every frame is clipped the
    // darkest is taken, so a bad pixel there must give way too.
    struct Case {
        std::size_t frame;
        int channel;
        float value;
        bool clipped;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{1, 1, -inf, false}, Case{1, 1, inf, false}, Case{1, 0, nan, false},
                         Case{0, 2, -inf, false}, Case{2, 1, -inf, false}, Case{0, 1, -inf, true},
                         Case{0, 0, nan, true}})
        for (const std::uint8_t ghosts : {0, 1}) {
            auto frames = bracket(128, 128, {-1, 0, 1}, 0);
            for (std::size_t k = 0; k < 82; ++k) {
                const std::size_t at = (k * 197 + 300) % (128 * 128);
                if (c.clipped)
                    for (auto& f : frames)
                        for (int ch = 0; ch < 3; ++ch) f.pixels[at * 4 + ch] = 0.95f;
                frames[c.frame].pixels[at * 4 + c.channel] = c.value;
            }
            const auto merged =
                hdr::merge(frames, {.line_up = true, .ghosts = ghosts}, merge::never_stop());
            ASSERT_TRUE(merged) << merged.error().text();
            std::size_t bad = 0;
            for (const float v : merged->image.pixels) bad += !std::isfinite(v);
            EXPECT_EQ(bad, 0u) << c.frame << " " << c.channel << " " << c.value << " " << c.clipped
                               << " ghosts " << int(ghosts);
            EXPECT_NEAR(merged->stops[0], -1, 0.02);
            EXPECT_NEAR(merged->stops[2], 1, 0.02);
        }
}

TEST(HdrMerge, NegativeValuesNeverMakeTheStepsNaN) {
    // Float frames at ¼, ½ and 1 of a grey scene (0.16 to 0.24 at 1) whose
    // red is made negative, as black-level-subtracted shadows and colours
    // outside the gamut are: where a luminance is not positive its ratio
    // means nothing, and a frame with too few positive ones cannot be
    // measured at all; either way no step is NaN or wild.
    struct Case {
        const char* what;
        float red;          // the red of a changed pixel (times the grey when scaled)
        std::size_t every;  // every how many pixels red is changed
        bool scaled;        // whether the red follows the exposure
        const char* error;  // empty: merges to steps −1, 0, +1
    };
    for (const Case c : {
             Case{"red −1 everywhere", -1, 1, false,
                  "two of the exposures are too far apart to match: add one between them"},
             Case{"red −0.2 everywhere", -0.2f, 1, false,
                  "two of the exposures are too far apart to match: add one between them"},
             Case{"red −0.2 in every third pixel", -0.2f, 3, false, ""},
             Case{"red −1 in every third pixel", -1, 3, false, ""},
             Case{"red −0.5 times the grey everywhere", -0.5f, 1, true, ""},
         }) {
        std::vector<LinearImage> frames;
        for (const float scale : {0.25f, 0.5f, 1.0f}) {
            LinearImage f = LinearImage::uninitialised(128, 128);
            for (std::size_t i = 0; i < f.pixel_count(); ++i) {
                const float v = scale * float(0.2 * (0.8 + 0.4 * testing_bracket::cell_value(
                                                                     std::int64_t(i % 128),
                                                                     std::int64_t(i / 128), 5, 3)));
                float* p = f.pixels.data() + i * 4;
                p[0] = i % c.every ? v : c.scaled ? c.red * v : c.red;
                p[1] = p[2] = v, p[3] = 1;
            }
            frames.push_back(std::move(f));
        }
        const auto merged =
            hdr::merge(frames, {.line_up = false, .ghosts = 0}, merge::never_stop());
        if (*c.error) {
            EXPECT_FALSE(merged) << c.what << ": stops " << testing::PrintToString(merged->stops);
            if (!merged) {
                EXPECT_EQ(merged.error().text(), c.error) << c.what;
            }
            continue;
        }
        if (!merged) {
            ADD_FAILURE() << c.what << ": " << merged.error().text();
            continue;
        }
        EXPECT_NEAR(merged->stops[0], -1, 0.01) << c.what;
        EXPECT_EQ(merged->stops[1], 0) << c.what;
        EXPECT_NEAR(merged->stops[2], 1, 0.01) << c.what;
        EXPECT_TRUE(std::all_of(merged->image.pixels.begin(), merged->image.pixels.end(),
                                [](float v) { return std::isfinite(v); }))
            << c.what;
    }
}

TEST(HdrMerge, IdenticalPhotosMergeToThemselves) {
    const LinearImage photo = frame(64, 48, 0, 8);
    const std::vector<LinearImage> frames = {photo, photo};
    for (std::uint8_t ghosts : {0, 3}) {
        const auto merged =
            hdr::merge(frames, {.line_up = true, .ghosts = ghosts}, merge::never_stop());
        ASSERT_TRUE(merged) << merged.error().text();
        EXPECT_EQ(merged->reference, 1u);
        EXPECT_EQ(merged->stops, (std::vector<float>{0, 0}));
        EXPECT_EQ(merged->offsets, std::vector<align::Offset>(2));
        EXPECT_EQ(merged->image, photo);
    }
}

// Two 64 × 64 frames one stop apart whose only usable points are `usable`
// mid-tone pixels; the rest are clipped in both.
std::vector<LinearImage> few_points(std::size_t usable) {
    std::vector<LinearImage> frames = {LinearImage::zeros(64, 64), LinearImage::zeros(64, 64)};
    for (std::size_t i = 0; i < 64 * 64; ++i)
        for (int c = 0; c < 4; ++c) {
            frames[0].pixels[i * 4 + c] = i < usable ? 0.2f : 0.9f;
            frames[1].pixels[i * 4 + c] = i < usable ? 0.4f : 0.95f;
        }
    return frames;
}

TEST(HdrMerge, ExposureStepsNeedTwoHundredPoints) {
    const auto enough = hdr::merge(few_points(200), {.line_up = false}, merge::never_stop());
    ASSERT_TRUE(enough) << enough.error().text();
    EXPECT_FLOAT_EQ(enough->stops[0], -1);
    const auto short_by_one = hdr::merge(few_points(199), {.line_up = false}, merge::never_stop());
    ASSERT_FALSE(short_by_one);
    EXPECT_EQ(short_by_one.error().text(),
              "two of the exposures are too far apart to match: add one between them");
}

TEST(HdrMerge, ClippedEverywhereTakesTheDarkestAndBlackTheBrightest) {
    auto frames = bracket(64, 64, {-1, 1}, 0);
    for (int c = 0; c < 3; ++c) {
        // Pixel 0 above 0.92 in both frames, pixel 1 black in both.
        frames[0].pixels[c] = 0.95f, frames[1].pixels[c] = 1.0f;
        frames[0].pixels[4 + c] = 0.0f, frames[1].pixels[4 + c] = 0.0f;
        // Pixel 2 black in the darker frame and clipped in the brighter.
        frames[0].pixels[8 + c] = 0.0f, frames[1].pixels[8 + c] = 0.95f;
    }
    const auto merged = hdr::merge(frames, {.line_up = false}, merge::never_stop());
    ASSERT_TRUE(merged) << merged.error().text();
    ASSERT_EQ(merged->reference, 1u);
    const float gain = std::exp2(-merged->stops[0]);
    EXPECT_FLOAT_EQ(merged->image.pixels[0], gain * 0.95f);
    EXPECT_EQ(merged->image.pixels[4], 0.0f);
    EXPECT_EQ(merged->image.pixels[8], 0.95f);  // the brightest, the reference
    EXPECT_EQ(merged->image.pixels[3], 1.0f);
}

TEST(HdrMerge, RefusesTooFewPhotosAndMixedSizes) {
    const std::vector<LinearImage> one = {frame(32, 32, 0, 8)};
    EXPECT_EQ(hdr::merge(one, {}, merge::never_stop()).error(), MergeError{MergeError::TooFew{}});
    const std::vector<LinearImage> mixed = {frame(60, 40, 0, 8), frame(60, 40, 1, 8),
                                            frame(40, 60, 2, 8)};
    const auto e = hdr::merge(mixed, {}, merge::never_stop());
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text(), "the photos aren't the same size (60×40, 60×40, 40×60)");
}

// A real photo (a Debian wallpaper) reduced to a long side of about 480,
// its top left 400 × 250 exposed at `stops` as an 8-bit frame.
LinearImage wallpaper(const std::string& name, float stops) {
    static std::map<std::string, LinearImage> loaded;
    if (!loaded.contains(name)) {
        const auto photo = load_photo("/usr/share/backgrounds/mate/nature/" + name);
        EXPECT_TRUE(photo) << name << " is missing (scripts/deps installs it)";
        if (!photo) return LinearImage::zeros(400, 250);
        loaded[name] = photo->downscale(480);
    }
    const LinearImage& small = loaded[name];
    EXPECT_TRUE(small.width >= 400 && small.height >= 250) << name;
    if (small.width < 400 || small.height < 250) return LinearImage::zeros(400, 250);
    LinearImage out = LinearImage::uninitialised(400, 250);
    for (std::size_t y = 0; y < 250; ++y)
        for (std::size_t x = 0; x < 400; ++x)
            for (int c = 0; c < 4; ++c) {
                const float v = small.pixels[(y * small.width + x) * 4 + c];
                out.pixels[(y * 400 + x) * 4 + c] =
                    c == 3 ? 1.0f
                           : std::nearbyint(std::fmin(v * std::exp2(stops), 1.0f) * 255) / 255;
            }
    return out;
}

TEST(HdrMerge, APhotoOfAnotherSceneIsNamed) {
    // A bracket of one photo merges; with one frame of another photo,
    // exposed like the frame it replaces, the merge names it and the
    // reference, whether it lines the frames up or takes them as they lie;
    // when that frame is the reference, it is the reference that is named.
    struct Case {
        const char* middle;     // the photo of the middle frame (the reference)
        const char* elsewhere;  // the photo of the last frame
        bool line_up;
        const char* error;  // empty: merges
    };
    constexpr const char* kRain = "RainDrops.jpg";
    for (const Case c :
         {Case{kRain, kRain, true, ""}, Case{kRain, kRain, false, ""},
          Case{kRain, "Aqua.jpg", true, "photo 3 doesn't show the same scene as photo 2"},
          Case{kRain, "Aqua.jpg", false, "photo 3 doesn't show the same scene as photo 2"},
          Case{kRain, "Garden.jpg", true, "photo 3 doesn't show the same scene as photo 2"},
          Case{"Aqua.jpg", kRain, true, "photo 2 doesn't show the same scene as photo 1"},
          Case{"Garden.jpg", kRain, false, "photo 2 doesn't show the same scene as photo 1"}}) {
        const std::vector<LinearImage> frames = {wallpaper(kRain, -2), wallpaper(c.middle, 0),
                                                 wallpaper(c.elsewhere, 2)};
        const auto merged = hdr::merge(frames, {.line_up = c.line_up}, merge::never_stop());
        if (*c.error) {
            ASSERT_FALSE(merged) << c.middle << " " << c.elsewhere;
            EXPECT_EQ(merged.error().text(), c.error)
                << c.middle << " " << c.elsewhere << " " << c.line_up;
        } else {
            ASSERT_TRUE(merged) << merged.error().text();
            EXPECT_EQ(merged->reference, 1u);
            EXPECT_NEAR(merged->stops[2], 2, 0.1);
        }
    }
    // Two photos: the brighter is the reference, the other is named.
    const std::vector<LinearImage> pair = {wallpaper("Garden.jpg", -1),
                                           wallpaper("RainDrops.jpg", 0)};
    const auto e = hdr::merge(pair, {}, merge::never_stop());
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text(), "photo 1 doesn't show the same scene as photo 2");
}

TEST(HdrMerge, OffsetsPastTheEdgeLeaveNoCommonScene) {
    // Frames of 20 pixels a side shifted by 6 line up and overlap by 14:
    // under 16.
    std::vector<LinearImage> narrow = {frame(20, 20, 0, 16, 40, 40), frame(20, 20, 0, 16, 46, 40)};
    const auto e = hdr::merge(narrow, {.line_up = true}, merge::never_stop());
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text(), "the photos don't show the same scene");
    // Photos smaller than that, or empty, have no common scene either.
    for (std::uint32_t side : {0u, 15u}) {
        const std::vector<LinearImage> small = {LinearImage::zeros(side, 40),
                                                LinearImage::zeros(side, 40)};
        const auto s = hdr::merge(small, {.line_up = true}, merge::never_stop());
        ASSERT_FALSE(s) << side;
        EXPECT_EQ(s.error().text(), "the photos don't show the same scene");
    }
}

TEST(HdrMerge, EveryStopPointEndsTheMerge) {
    const auto frames = bracket(128, 96, {-2, 0, 2}, 8);
    const HdrOptions all{.line_up = true, .ghosts = 1};
    // Two alignments, two exposure steps, the block statistics, the blend.
    int polls = 0;
    const auto whole = hdr::merge(frames, all, [&] { return ++polls > 99; });
    ASSERT_TRUE(whole) << whole.error().text();
    EXPECT_EQ(polls, 6);
    for (int at = 1; at <= 6; ++at) {
        int calls = 0;
        const auto e = hdr::merge(frames, all, [&] { return ++calls == at; });
        ASSERT_FALSE(e) << at;
        EXPECT_EQ(e.error().text(), "stopped");
        EXPECT_EQ(calls, at);
    }
    polls = 0;
    ASSERT_TRUE(hdr::merge(frames, {.line_up = false, .ghosts = 0}, [&] { return ++polls > 99; }));
    EXPECT_EQ(polls, 3);
}

TEST(HdrMerge, SameResultOnOneThreadAndOnAll) {
    const auto frames = bracket(300, 200, {-2, 0, 2}, 8, {{3, 1}, {}, {-2, 2}});
    const HdrOptions all{.line_up = true, .ghosts = 3};
    const auto wide = hdr::merge(frames, all, merge::never_stop());
    std::expected<hdr::HdrResult, MergeError> single = std::unexpected(MergeError{});
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        single = hdr::merge(frames, all, merge::never_stop());
    }
    ASSERT_TRUE(wide && single);
    EXPECT_EQ(wide->image, single->image);
    EXPECT_EQ(wide->stops, single->stops);
    EXPECT_EQ(wide->offsets, single->offsets);
    EXPECT_EQ(wide->dropped_blocks, single->dropped_blocks);
}

TEST(HdrMerge, WellExposedWeight) {
    struct Case {
        float m, want;
    };
    for (const Case c : {Case{0, 0}, Case{0.03f, 0.5f}, Case{0.06f, 1}, Case{0.4f, 1},
                         Case{0.7f, 1}, Case{0.81f, 0.5f}, Case{0.92f, 0}, Case{5, 0}, Case{-1, 0}})
        EXPECT_NEAR(hdr::well_exposed(c.m), c.want, 1e-6) << c.m;
}

}  // namespace
}  // namespace orvan
