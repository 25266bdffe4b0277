// Full-size renders: the GPU road renders when it can, every failure of it
// (no context, an upload or render error, an abort) falls back to the CPU
// pipeline with the same result as the CPU render, and the export size is
// applied before the border.

#include "app/full_size.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "app/tests/app_fixture.h"
#include "edit/pipeline/render.h"

namespace orvan::full_size {
namespace {

using testing_app::warm_gradient;

// Checks render_full_size against a fake GPU road, along with the conversions output_choice and
// printed_speed. A Fault picks where the road gives way: road_with builds the opener, the opener
// returns an error or makes a FakeRoad, and the FakeRoad can fail at the upload or at the render.
// Two atomic counters owned by the test are shared by reference with the opener, so the test can
// tell how often a context was asked for and whether one is still alive.
enum class Fault { none, no_context, upload, render, throws };

// A GPU road whose render is a picture of one colour, or fails as told.
class FakeRoad final : public render::GpuRoad {
  public:
    // The count goes up here and down in the destructor, so zero after a render means that the
    // road was destroyed. The road keeps a reference, so the counter has to outlive it.
    FakeRoad(Fault fault, std::atomic<int>& alive) : fault_(fault), alive_(alive) { ++alive_; }
    ~FakeRoad() override { --alive_; }
    std::string adapter() const override { return "Fake GPU"; }
    std::expected<void, gpu::GpuError> set_image(const LinearImage& image) override {
        if (fault_ == Fault::upload) return std::unexpected(gpu::GpuError::failed("too big"));
        // render_image takes its picture size from here. It starts as 0 by 0, so an upload has to
        // succeed before a render gives a picture with pixels.
        size_ = {image.width, image.height};
        return {};
    }
    void set_lens(const LensCorrection&) override {}
    void set_masks(const LocalMaps* maps) override { masks_seen = maps != nullptr; }
    std::expected<LinearImage, gpu::GpuError> render_image(const render::RenderSettings&) override {
        // This failure leaves as an exception and the next one as an error value, because
        // render_full_size has to fall back for both.
        if (fault_ == Fault::throws) throw std::runtime_error("driver gone");
        if (fault_ == Fault::render) return std::unexpected(gpu::GpuError::failed("lost"));
        LinearImage out = LinearImage::zeros(size_[0], size_[1]);
        // The flat 0.25 lets a test tell this picture from a CPU render by looking at one pixel
        // value.
        for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = 0.25f;
        return out;
    }
    std::expected<gpu::ShownImage, gpu::GpuError> show(const render::RenderSettings&,
                                                       bool) override {
        return std::unexpected(gpu::GpuError::failed("not used"));
    }
    bool masks_seen = false;

  private:
    Fault fault_;
    std::atomic<int>& alive_;
    std::array<std::uint32_t, 2> size_{};
};

// The opener holds both counters by reference, so they must live as long as it may be called.
OpenGpu road_with(Fault fault, std::atomic<int>& alive, std::atomic<int>& opened) {
    return
        [fault, &alive, &opened]() -> std::expected<std::unique_ptr<render::GpuRoad>, std::string> {
            // Counted before the fault is looked at, so an opening that fails still counts as one
            // attempt.
            ++opened;
            if (fault == Fault::no_context) return std::unexpected(std::string("no GPU"));
            return std::make_unique<FakeRoad>(fault, alive);
        };
}

render::RenderSettings warm_settings() {
    render::RenderSettings s;
    s.params = EditParams::defaults();
    s.params.exposure_ev = 0.7f;
    return s;
}

LinearImage cpu_reference(const LinearImage& image, const render::RenderSettings& s) {
    LinearImage copy = image;
    // An EXPECT and not an ASSERT, since GoogleTest's ASSERT macros return without a value and
    // cannot stand in a function that returns a picture.
    EXPECT_TRUE(pipeline::apply(copy, s.params, nullptr, nullptr, LensCorrection{}, nullptr));
    return copy;
}

TEST(RenderFullSize, EachGpuFailureFallsBackToTheCpuRenderAndTheContextIsReleased) {
    const LinearImage photo = warm_gradient(64, 40);
    const auto s = warm_settings();
    const LinearImage cpu = cpu_reference(photo, s);
    for (const Fault fault : {Fault::no_context, Fault::upload, Fault::render, Fault::throws}) {
        std::atomic<int> alive{0}, opened{0};
        auto out = render_full_size(photo, s, LensCorrection{}, road_with(fault, alive, opened));
        ASSERT_TRUE(out) << static_cast<int>(fault);
        EXPECT_EQ(opened.load(), 1);
        EXPECT_EQ(alive.load(), 0) << "the GPU context outlived its render";
        // The comparison is exact, so a failed GPU attempt must leave no trace in what the CPU
        // pipeline is given.
        EXPECT_EQ(*out, cpu) << static_cast<int>(fault);
    }
}

TEST(RenderFullSize, TheGpuRendersWhenItCanAndNothingIsOpenedOnTheCpuRoad) {
    const LinearImage photo = warm_gradient(32, 20);
    std::atomic<int> alive{0}, opened{0};
    auto gpu = render_full_size(photo, warm_settings(), LensCorrection{},
                                road_with(Fault::none, alive, opened));
    ASSERT_TRUE(gpu);
    EXPECT_EQ(gpu->width, 32u);
    EXPECT_EQ(gpu->pixels[0], 0.25f);
    EXPECT_EQ(alive.load(), 0);

    // An empty OpenGpu chooses the CPU road. There is nothing to call, and the result has to equal
    // the reference exactly.
    auto cpu = render_full_size(photo, warm_settings(), LensCorrection{}, OpenGpu{});
    ASSERT_TRUE(cpu);
    EXPECT_EQ(*cpu, cpu_reference(photo, warm_settings()));
}

TEST(OutputChoice, FollowsTheExportSettingsWithinTheirBounds) {
    ExportSettings e;
    EXPECT_TRUE(std::holds_alternative<photo_export::Full>(output_choice(e)));
    e.size = SizeKind::smaller;
    e.long_edge = 100;  // below the bound
    EXPECT_EQ(std::get<photo_export::LongEdge>(output_choice(e)).pixels, 320u);
    e.size = SizeKind::bigger;
    e.times = 9;
    // The factor 9 comes down to the upper bound 4, just as the long edge of 100 goes up to 320.
    EXPECT_EQ(std::get<photo_export::Times>(output_choice(e)).factor, 4.0f);
}

TEST(PrintedSpeed, RoundsHalfAwayFromZeroAndSaturates) {
    EXPECT_EQ(printed_speed(99.5f), 100u);
    EXPECT_EQ(printed_speed(400.0f), 400u);
    EXPECT_EQ(printed_speed(-3.0f), 0u);
    EXPECT_EQ(printed_speed(std::numeric_limits<float>::quiet_NaN()), 0u);
    // 1e12 is beyond 32 bits and ends at the largest value, 2^32 - 1. The bounds and the NaN case
    // matter because a plain cast of such a float to an unsigned integer is undefined in C++.
    EXPECT_EQ(printed_speed(1e12f), 4294967295u);
}

}  // namespace
}  // namespace orvan::full_size
