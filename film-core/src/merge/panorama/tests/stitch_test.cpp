// The stitcher held to views rendered exactly (K·R·K⁻¹) from one large
// procedural picture, with known focal length and rotations.

#include "merge/panorama/stitch.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "edit/geometry/framing.h"
#include "merge/tests/scene.h"
#include "support/memory_budget.h"

namespace orvan::panorama {
namespace {

using geometry::Mat3;
using merge::MergeError;

constexpr double kSourceF = 1000;
constexpr std::uint32_t kW = 800, kH = 600;
constexpr double kF = 700;

const LinearImage& source() {
    static const LinearImage s = merge_test::procedural_scene(3000, 1400, 7);
    return s;
}

struct Views {
    std::vector<Mat3> rotations;
    std::vector<LinearImage> photos;
};

// A level sweep of views, the photo at `darker` taken at 0.7 of the light.
Views sweep(std::initializer_list<double> yaws, std::optional<std::size_t> darker = std::nullopt,
            double pitch = 0) {
    Views v;
    for (double yaw : yaws) {
        v.rotations.push_back(merge_test::camera_rotation(yaw, pitch));
        const float exposure = darker && *darker == v.photos.size() ? 0.7f : 1.0f;
        v.photos.push_back(
            merge_test::render_view(source(), kSourceF, v.rotations.back(), kW, kH, kF, exposure));
    }
    return v;
}

// Callbacks over photos in memory, counting loads and collecting the
// progress texts.
struct Calls {
    explicit Calls(const std::vector<LinearImage>* p) : photos(p) {}

    const std::vector<LinearImage>* photos;
    std::vector<std::size_t> loads;
    std::vector<std::string> said;
    std::function<bool(const Calls&)> stop_when = [](const Calls&) { return false; };

    merge::MergeCallbacks callbacks() {
        return {[this](std::size_t i) -> std::expected<LinearImage, std::string> {
                    loads.push_back(i);
                    return (*photos)[i];
                },
                [this](std::string text) { said.push_back(std::move(text)); },
                [this] { return stop_when(*this); }};
    }
};

std::expected<PanoramaResult, MergeError> run(const std::vector<LinearImage>& photos,
                                              PanoramaOptions options = {},
                                              std::vector<std::optional<float>> focal = {}) {
    Calls calls{&photos};
    return stitch(photos.size(), calls.callbacks(), focal, options);
}

// The rotation that carries the stitch's (levelled) frame into the
// source's, from the first photo.
Mat3 to_source(const Views& v, const PanoramaResult& r) {
    return geometry::times(geometry::transposed(v.rotations[0]), r.poses[0].rotation);
}

TEST(Stitch, FindsTheFocalLengthAndRotationsOfASweep) {
    const Views v = sweep({-0.45, -0.15, 0.15, 0.45});
    const auto r = run(v.photos);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_NEAR(r->focal_length, kF, 0.03 * kF);
    EXPECT_EQ(r->projection, Projection::Cylindrical);
    ASSERT_EQ(r->poses.size(), 4u);
    // Every relative rotation within a fraction of a degree.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j) {
            const Mat3 solved =
                geometry::times(r->poses[i].rotation, geometry::transposed(r->poses[j].rotation));
            const Mat3 truth =
                geometry::times(v.rotations[i], geometry::transposed(v.rotations[j]));
            EXPECT_LT(merge_test::angle_between(solved, truth), 0.1) << i << " " << j;
        }
    // Levelled: the stitch's frame differs from the source's by a turn
    // about the vertical only.
    const Mat3 m = to_source(v, *r);
    EXPECT_NEAR(m[4], 1.0, 1e-4);
    // Equal light: gains near 1.
    for (float g : r->gains) EXPECT_NEAR(g, 1.0f, 0.02f);
}

// Every covered pixel of the panorama against the source seen in the
// same direction, its light scaled by the first photo's gain (the first
// photo saw the source's own light): the mean difference relative to the
// mean light, and the share of the canvas covered.
std::pair<double, double> against_source(const Views& v, const PanoramaResult& r) {
    const float gain = r.gains[0];
    const Mat3 m = to_source(v, r);
    const LinearImage& s = source();
    const std::uint32_t x0 = r.cut ? r.cut->x : 0, y0 = r.cut ? r.cut->y : 0;
    double diff = 0, light = 0;
    std::size_t covered = 0;
    for (std::uint32_t y = 0; y < r.image.height; ++y)
        for (std::uint32_t x = 0; x < r.image.width; ++x) {
            const float* p = r.image.pixels.data() + (std::size_t{y} * r.image.width + x) * 4;
            if (p[3] == 0) continue;
            ++covered;
            const geometry::Vec3 d = geometry::times(m, r.canvas.direction(x0 + x, y0 + y));
            const double sx = s.width / 2.0 + kSourceF * d[0] / d[2];
            const double sy = s.height / 2.0 + kSourceF * d[1] / d[2];
            const auto q = framing::sample(s, static_cast<float>(sx), static_cast<float>(sy));
            for (int k = 0; k < 3; ++k) diff += std::fabs(p[k] - gain * q[k]), light += gain * q[k];
        }
    return {diff / light, static_cast<double>(covered) / r.image.pixel_count()};
}

TEST(Stitch, DrawsTheSourceAsSeenFromTheCamera) {
    const Views v = sweep({-0.45, -0.15, 0.15, 0.45});
    for (Projection kind :
         {Projection::Cylindrical, Projection::Spherical, Projection::Perspective}) {
        for (bool cut : {false, true}) {
            const auto r = run(v.photos, {120'000'000, kind, cut});
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(r->projection, kind);
            const auto [error, share] = against_source(v, *r);
            EXPECT_LT(error, 0.06) << int(kind) << cut;
            if (cut) {
                ASSERT_TRUE(r->cut);
                EXPECT_EQ(share, 1.0) << int(kind);
                EXPECT_EQ(r->image.width, r->cut->width);
            } else {
                EXPECT_FALSE(r->cut);
                EXPECT_GT(share, 0.7) << int(kind);
                EXPECT_EQ(r->image.width, r->canvas.width);
            }
        }
    }
}

TEST(Stitch, EvensOutAKnownExposureChange) {
    const Views v = sweep({-0.3, 0, 0.3}, 1);
    const auto r = run(v.photos);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_NEAR(r->gains[1] / r->gains[0], 1 / 0.7, 0.04);
    EXPECT_NEAR(r->gains[1] / r->gains[2], 1 / 0.7, 0.04);
    EXPECT_LT(against_source(v, *r).first, 0.08);
}

TEST(Stitch, TooWideForThePerspectiveFallsBackToTheCylinder) {
    // Three views 0.6 rad apart with a wide lens reach about 76° either side.
    static const LinearImage wide_source = merge_test::procedural_scene(3400, 1800, 4);
    std::vector<LinearImage> photos;
    for (double yaw : {-0.6, 0.0, 0.6})
        photos.push_back(merge_test::render_view(wide_source, 400,
                                                 merge_test::camera_rotation(yaw, 0), kW, kH, 450));
    const auto r = run(photos, {120'000'000, Projection::Perspective, true});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->projection, Projection::Cylindrical);
}

TEST(Stitch, SameBitsOnARerunAndWithOneThread) {
    const Views v = sweep({-0.3, 0, 0.3});
    const auto a = run(v.photos);
    const auto b = run(v.photos);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->image, b->image);
    std::optional<std::expected<PanoramaResult, MergeError>> one;
    {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = run(v.photos);
    }
    ASSERT_TRUE(*one);
    EXPECT_EQ((*one)->image, a->image);
    EXPECT_EQ((*one)->focal_length, a->focal_length);
    EXPECT_EQ((*one)->gains, a->gains);
}

TEST(Stitch, ShrinksTheCanvasToThePixelBudget) {
    const Views v = sweep({-0.2, 0.2});
    const auto natural = run(v.photos, {120'000'000, Projection::Cylindrical, false});
    ASSERT_TRUE(natural);
    EXPECT_EQ(natural->canvas.scale, natural->focal_length);
    const std::uint64_t budget = 200'000;
    const auto small = run(v.photos, {budget, Projection::Cylindrical, false});
    ASSERT_TRUE(small);
    const std::uint64_t pixels = std::uint64_t{small->canvas.width} * small->canvas.height;
    EXPECT_GE(pixels, budget);
    EXPECT_LE(pixels, budget + small->canvas.width + small->canvas.height + 1);
    EXPECT_EQ(small->image.pixel_count(), pixels);
}

TEST(Stitch, RefusesACanvasBeyondTheMemoryBudget) {
    const Views v = sweep({-0.2, 0.2});
    memory::set_budget(4ull << 20);
    Calls calls{&v.photos};
    const auto r = stitch(2, calls.callbacks(), {}, {});
    memory::set_budget(0);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is<MergeError::Failed>());
    EXPECT_NE(r.error().text().find("needs"), std::string::npos) << r.error().text();
    // Refused before drawing: each photo was read once.
    EXPECT_EQ(calls.loads, (std::vector<std::size_t>{0, 1}));
}

TEST(Stitch, ACanvasFarLargerThanItsPhotosIsRefused) {
    // The canvas of posed photos against their own size: level sweeps and
    // vertical ones, even one up to 70° on the cylinder, stay within 100
    // times; three 512 × 384 crops of a
    // vertical sweep levelled as if they looked along the cylinder's axis
    // (as rounding once placed them) would spread over 7000 times their
    // size, and the stitch refuses that.
    struct Case {
        std::vector<Mat3> rotations;
        Projection kind;
        bool refused;
    };
    const auto looks = [](std::initializer_list<std::pair<double, double>> yaw_pitch) {
        std::vector<Mat3> out;
        for (const auto& [yaw, pitch] : yaw_pitch)
            out.push_back(merge_test::camera_rotation(yaw, pitch));
        return out;
    };
    const std::vector<Mat3> at_the_pole = {
        {1, -5.745e-06, -8.035e-06, -7.107e-06, 0.1464752, -0.9892143, 6.860e-06, 0.9892143,
         0.1464752},
        {1, 5.619e-06, -6.960e-07, -1.097e-06, 0.0716550, -0.9974295, -5.554e-06, 0.9974295,
         0.0716550},
        {0.9999999, 1.269e-07, -3.329e-04, -3.329e-04, -0.0035421, -0.9999937, -1.306e-06,
         0.9999937, -0.0035421},
    };
    const Case cases[] = {
        {looks({{-0.05, 0}, {0, 0}, {0.05, 0}}), Projection::Cylindrical, false},
        {looks({{-0.05, 0}, {0, 0}, {0.05, 0}}), Projection::Spherical, false},
        {looks({{0, -0.0752}, {0, 0}, {0, 0.0752}}), Projection::Cylindrical, false},
        {looks({{0, -0.4}, {0, -0.8}, {0, -1.2}}), Projection::Cylindrical, false},
        {at_the_pole, Projection::Cylindrical, true},
    };
    const double f = 3425;
    for (const Case& c : cases) {
        std::vector<geometry::Pose> poses;
        std::vector<PhotoSize> sizes;
        for (const Mat3& r : c.rotations) {
            poses.push_back({256, 192, r});
            sizes.push_back({512, 384});
        }
        const auto boxes = outline_bounds(collect_outlines(poses, f, sizes, c.kind));
        const CanvasFrame canvas = size_canvas(boxes, c.kind, f, 120'000'000);
        const double share = canvas_share(canvas, sizes, f);
        EXPECT_EQ(share > 100, c.refused) << c.rotations.size() << " " << share;
    }
}

TEST(Stitch, PhotosThatDoNotJoin) {
    // Too few.
    {
        const std::vector<LinearImage> one{merge_test::procedural_scene(200, 150)};
        Calls calls{&one};
        const auto r = stitch(1, calls.callbacks(), {}, {});
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<MergeError::TooFew>());
        EXPECT_TRUE(calls.loads.empty());
    }
    // Two photos without a match (the second is flat): without a focal
    // length, neither is placed.
    LinearImage flat = LinearImage::zeros(kW, kH);
    std::fill(flat.pixels.begin(), flat.pixels.end(), 0.3f);
    const Views v = sweep({-0.3, 0});
    {
        const auto r = run({v.photos[0], flat});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (MergeError{MergeError::NotOverlapping{{0, 1}, 2}}));
        EXPECT_EQ(r.error().text(), "photos 1 and 2 don't overlap enough");
    }
    // With a 35 mm focal length on the first photo the anchor is the last
    // photo and every other one is listed; 1 mm or less counts as none.
    {
        const auto r = run({v.photos[0], flat}, {}, {28.0f});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (MergeError{MergeError::NotOverlapping{{0}, 2}}));
        EXPECT_EQ(r.error().text(), "photos 1 and 2 don't overlap enough");
        const auto none = run({v.photos[0], flat}, {}, {1.0f});
        EXPECT_EQ(none.error(), (MergeError{MergeError::NotOverlapping{{0, 1}, 2}}));
    }
    // Three photos, the third of another scene: it alone is listed.
    {
        const LinearImage other =
            merge_test::render_view(merge_test::procedural_scene(3000, 1400, 99), kSourceF,
                                    geometry::kIdentity, kW, kH, kF);
        const auto r = run({v.photos[0], v.photos[1], other});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (MergeError{MergeError::NotOverlapping{{2}, 3}}));
        EXPECT_EQ(r.error().text(), "photo 3 doesn't overlap the others enough");
    }
}

TEST(Stitch, LoadErrorsStopsAndProgress) {
    const Views v = sweep({-0.45, -0.15, 0.15, 0.45});
    // A photo that does not load.
    {
        merge::MergeCallbacks c{[&](std::size_t i) -> std::expected<LinearImage, std::string> {
                                    if (i == 2)
                                        return std::unexpected("could not read photo three");
                                    return v.photos[i];
                                },
                                {},
                                {}};
        const auto r = stitch(4, c, {}, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(),
                  (MergeError{MergeError::Load{"could not read photo three"}}).text());
    }
    // The progress texts, and each photo read twice, in order.
    {
        Calls calls{&v.photos};
        ASSERT_TRUE(stitch(4, calls.callbacks(), {}, {}));
        EXPECT_EQ(calls.loads, (std::vector<std::size_t>{0, 1, 2, 3, 0, 1, 2, 3}));
        const std::vector<std::string> expected{
            "Reading photo 1 of 4…",      "Reading photo 2 of 4…", "Reading photo 3 of 4…",
            "Reading photo 4 of 4…",      "Matching the photos…",  "Lining the photos up…",
            "Evening out the exposures…", "Drawing photo 1 of 4…", "Drawing photo 2 of 4…",
            "Drawing photo 3 of 4…",      "Drawing photo 4 of 4…"};
        EXPECT_EQ(calls.said, expected);
    }
    // Stopped while the third photo is drawn: no image.
    for (const std::string& at :
         {std::string("Drawing photo 3 of 4…"), std::string("Drawing photo 4 of 4…"),
          std::string("Reading photo 2 of 4…")}) {
        Calls calls{&v.photos};
        calls.stop_when = [&](const Calls& c) {
            return std::find(c.said.begin(), c.said.end(), at) != c.said.end();
        };
        const auto r = stitch(4, calls.callbacks(), {}, {});
        ASSERT_FALSE(r) << at;
        EXPECT_EQ(r.error(), (MergeError{MergeError::Stopped{}})) << at;
    }
}

TEST(Stitch, FocalLengthFromThe35mmEquivalent) {
    EXPECT_FALSE(focal_from_35mm(std::nullopt, 6000, 4000));
    EXPECT_FALSE(focal_from_35mm(1.0f, 6000, 4000));
    // A 43.27 mm lens on a full frame: f is the photo's diagonal.
    EXPECT_NEAR(*focal_from_35mm(43.27f, 6000, 4000), std::hypot(6000.0, 4000.0), 1e-3);
    PhotoInfo with;
    with.focal_length_35mm = 24.0;
    const std::vector<std::optional<PhotoInfo>> infos{with, std::nullopt, PhotoInfo{}};
    EXPECT_EQ(focal_lengths_35mm(infos),
              (std::vector<std::optional<float>>{24.0f, std::nullopt, std::nullopt}));
    // The stitch trusts it: the true lens gives the true focal length back.
    const Views v = sweep({-0.3, 0, 0.3});
    const float mm = static_cast<float>(kF * 43.27 / std::hypot(double{kW}, double{kH}));
    const auto r = run(v.photos, {}, {mm});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_NEAR(r->focal_length, kF, 0.01 * kF);
}

TEST(LinkPairs, AcceptsAPairWithEnoughInliers) {
    std::vector<PhotoFeatures> photos(2);
    for (PhotoFeatures& p : photos) p.width = 1600, p.height = 1200;
    const Mat3 q = merge_test::camera_rotation(0.2, 0.05);
    const geometry::Pose a{800, 600, geometry::kIdentity}, b{800, 600, q};
    // `good` matches that the rotation explains, the rest scattered.
    const auto edge = [&](std::size_t total, std::size_t good) {
        geometry::Edge e{0, 1, {}};
        std::uint64_t seed = 12345;
        while (e.matches.size() < good) {
            const double x = merge_test::uniform(seed) * 1600, y = merge_test::uniform(seed) * 1200;
            const auto at = geometry::transfer(a, b, 1500, x, y);
            if (at && (*at)[0] >= 0 && (*at)[0] < 1600 && (*at)[1] >= 0 && (*at)[1] < 1200)
                e.matches.push_back({x, y, (*at)[0], (*at)[1]});
        }
        while (e.matches.size() < total)
            e.matches.push_back({merge_test::uniform(seed) * 1600, merge_test::uniform(seed) * 1200,
                                 merge_test::uniform(seed) * 1600,
                                 merge_test::uniform(seed) * 1200});
        return e;
    };
    // 30 matches need more than 12.5 inliers; 20 need 12 (more than 10.3
    // and at least 12).
    for (const auto& [total, good, accepted] :
         {std::tuple{30, 13, true}, {30, 12, false}, {20, 12, true}, {20, 11, false}}) {
        const std::vector<geometry::Edge> edges{edge(total, good)};
        const auto links = link_pairs(edges, photos, 1500, 3.0);
        ASSERT_EQ(links.size(), accepted ? 1u : 0u) << total << " " << good;
        if (!accepted) continue;
        EXPECT_EQ(links[0].edge.matches.size(), static_cast<std::size_t>(good));
        EXPECT_LT(merge_test::angle_between(links[0].rotation, q), 1e-6);
    }
}

}  // namespace
}  // namespace orvan::panorama
