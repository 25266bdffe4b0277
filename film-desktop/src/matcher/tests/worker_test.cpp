// The look-match worker: the same photo edited elsewhere is matched as
// settings and a LUT, a reference of another shape fails with the
// matcher's text before any LUT is tried, a different photo comes without
// a LUT, and a match whose starter lets go stops.

#include "matcher/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "edit/analysis/look_match.h"
#include "edit/pipeline/render.h"

namespace orvan::matcher {
namespace {

LinearImage scene(std::uint32_t w, std::uint32_t h) {
    LinearImage im = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = &im.pixels[(std::size_t{y} * w + x) * 4];
            const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
            p[0] = 0.03f + 0.6f * u;
            p[1] = 0.03f + 0.5f * v * (1 - u);
            p[2] = 0.05f + 0.4f * (1 - v);
            p[3] = 1;
        }
    return im;
}

LookMatchJob job_with(LinearImage photo, LinearImage reference, bool same) {
    LookMatchJob job;
    job.photo = std::move(photo);
    job.reference = std::make_shared<const LinearImage>(std::move(reference));
    job.settings = EditParams::defaults();
    job.same_photo = same;
    job.title = "matched to edited.jpg";
    return job;
}

// The photo rendered a little brighter: an edited copy of itself.
LinearImage edited(const LinearImage& photo) {
    LinearImage copy = photo;
    EditParams brighter = EditParams::defaults();
    brighter.exposure_ev = 0.6f;
    EXPECT_TRUE(pipeline::apply_preview(copy, brighter, nullptr, nullptr));
    return copy;
}

TEST(LookMatchWorker, TheSamePhotoEditedIsMatchedAsSettingsAndALut) {
    const LinearImage photo = scene(48, 32);
    const auto r = look_match(job_with(photo, edited(photo), true));
    const auto* m = std::get_if<Matched>(&r);
    ASSERT_TRUE(m) << std::get<Failed>(r).text;
    EXPECT_TRUE(m->settings.closer);
    EXPECT_LT(m->settings.after, m->settings.before);
    EXPECT_GT(m->settings.settings.exposure_ev, 0.2f);
    EXPECT_FALSE(m->changes.empty());
    EXPECT_FALSE(std::holds_alternative<std::monostate>(m->lut)) << "a LUT, or why not";
    if (const auto* lut = std::get_if<FittedLut>(&m->lut)) {
        EXPECT_LT(lut->whole.after, lut->whole.before) << "measured over the whole picture";
    }
}

TEST(LookMatchWorker, AReferenceOfAnotherShapeFailsWithTheMatchersText) {
    const auto r = look_match(job_with(scene(48, 32), scene(32, 32), true));
    ASSERT_TRUE(std::holds_alternative<Failed>(r));
    EXPECT_EQ(std::get<Failed>(r).text, look_match::framing_error(48, 32, 32, 32));
}

TEST(LookMatchWorker, ADifferentPhotoComesWithoutALut) {
    const auto r = look_match(job_with(scene(48, 32), edited(scene(25, 40)), false));
    const auto* m = std::get_if<Matched>(&r);
    ASSERT_TRUE(m) << std::get<Failed>(r).text;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m->lut));
}

TEST(LookMatchWorker, AStoppedMatchEndsWithoutAResultAnyoneHears) {
    std::stop_source stop;
    stop.request_stop();
    const auto r = look_match(job_with(scene(48, 32), scene(48, 32), false), stop.get_token());
    ASSERT_TRUE(std::holds_alternative<Failed>(r));
    EXPECT_EQ(std::get<Failed>(r).text, look_match::STOPPED);

    // A started match answers through the pending match kept for it.
    PendingMatch kept = start_look_match(job_with(scene(48, 32), scene(32, 32), true));
    LookMatchResult got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    channel::Got g = channel::Got::empty;
    while (g == channel::Got::empty && std::chrono::steady_clock::now() < end) {
        g = kept.try_receive(got);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(g, channel::Got::value);
    EXPECT_TRUE(std::holds_alternative<Failed>(got));
}

}  // namespace
}  // namespace orvan::matcher
