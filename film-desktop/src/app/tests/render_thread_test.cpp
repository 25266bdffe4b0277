// The render thread with a fake GPU road: replaceable previews coalesce,
// renders keep their order, a GPU failure of the context's own moves the
// thread to the CPU for good while one of the photo's lets the next photo
// try the GPU again, and the label says which.

#include "app/render_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "edit/pipeline/render.h"
#include "edit/pipeline/tests/render_testing.h"

namespace orvan::render {
namespace {

using namespace std::chrono_literals;

// What the fake road saw, shared with the test.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<float> shown;  // the exposure of each GPU render
    int uploads = 0;
    int mask_uploads = 0;
    bool hold = false;       // renders wait while set
    int held = 0;            // renders that came to the hold
    bool road_gone = false;  // the road was destroyed (the thread ended)
    std::function<std::optional<gpu::GpuError>(int)> fail_upload;
    std::function<bool(const RenderSettings&)> throw_on;
};

class FakeRoad final : public GpuRoad {
  public:
    explicit FakeRoad(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    ~FakeRoad() override {
        std::lock_guard g(seen_->lock);
        seen_->road_gone = true;
    }
    std::string adapter() const override { return "Fake GPU"; }
    std::expected<void, gpu::GpuError> set_image(const LinearImage&) override {
        std::lock_guard g(seen_->lock);
        ++seen_->uploads;
        seen_->changed.notify_all();
        if (seen_->fail_upload)
            if (auto e = seen_->fail_upload(seen_->uploads)) return std::unexpected(*e);
        return {};
    }
    void set_lens(const LensCorrection&) override {}
    void set_masks(const LocalMaps*) override {
        std::lock_guard g(seen_->lock);
        ++seen_->mask_uploads;
    }
    std::expected<LinearImage, gpu::GpuError> render_image(const RenderSettings& s) override {
        note(s);
        return LinearImage::zeros(2, 2);
    }
    std::expected<gpu::ShownImage, gpu::GpuError> show(const RenderSettings& s, bool) override {
        if (seen_->throw_on && seen_->throw_on(s)) throw std::runtime_error("driver gone");
        note(s);
        gpu::ShownImage im;
        im.width = im.height = 1;
        im.pixels = {1, 2, 3, 255};
        return im;
    }

  private:
    void note(const RenderSettings& s) {
        std::unique_lock g(seen_->lock);
        if (seen_->hold) {
            ++seen_->held;
            seen_->changed.notify_all();
        }
        seen_->changed.wait(g, [&] { return !seen_->hold; });
        seen_->shown.push_back(s.params.exposure_ev);
        seen_->changed.notify_all();
    }
    std::shared_ptr<Seen> seen_;
};

Engine fake_engine(const std::shared_ptr<Seen>& seen) {
    Engine e;
    e.open_gpu = [seen]() -> std::expected<std::unique_ptr<GpuRoad>, std::string> {
        return std::make_unique<FakeRoad>(seen);
    };
    e.cpu = [](pipeline::Session& session, const RenderSettings&, const LensCorrection&) {
        return *session.photo();
    };
    return e;
}

RenderSettings exposure(float ev) {
    RenderSettings s;
    s.params.exposure_ev = ev;
    return s;
}

// Queues a preview whose frame lands in `out`.
void preview(RenderHandle& h, float ev, channel::Sender<PreviewFrame> out) {
    ASSERT_TRUE(h.queue_preview(exposure(ev), RenderKind::display, std::move(out), std::nullopt,
                                {1, 1}, nullptr, PreviewOptions{}));
}

TEST(RenderThread, TheLabelNamesTheRoad) {
    EXPECT_EQ(RenderHandle::start(fake_engine(std::make_shared<Seen>())).label(), "GPU: Fake GPU");
    EXPECT_EQ(RenderHandle::start(cpu_engine("no GPU adapter: none")).label(),
              "CPU (no GPU adapter: none)");
    EXPECT_TRUE(software_adapter("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_FALSE(software_adapter("AMD Radeon RX 6600"));
}

TEST(RenderThread, OnlyTheNewestWaitingPreviewIsRendered) {
    auto seen = std::make_shared<Seen>();
    RenderHandle h = RenderHandle::start(fake_engine(seen));
    auto [tx, rx] = channel::make<PreviewFrame>();
    ASSERT_TRUE(h.set_image(LinearImage::zeros(4, 4)));
    {
        std::lock_guard g(seen->lock);
        seen->hold = true;
    }
    preview(h, 0, tx);  // taken at once, then held
    {
        // The thread holds the first render before the others are queued.
        std::unique_lock g(seen->lock);
        ASSERT_TRUE(seen->changed.wait_for(g, 60s, [&] { return seen->held == 1; }));
    }
    preview(h, 1, tx);
    preview(h, 2, tx);
    preview(h, 3, tx);
    {
        std::lock_guard g(seen->lock);
        seen->hold = false;
    }
    seen->changed.notify_all();
    // A blocking render behind them is rendered too, after the newest.
    auto blocking = h.render_blocking(exposure(9));
    ASSERT_TRUE(blocking);
    std::lock_guard g(seen->lock);
    EXPECT_EQ(seen->shown, (std::vector<float>{0, 3, 9}));
    int frames = 0;
    PreviewFrame f;
    while (rx.try_receive(f) == channel::Got::value) ++frames;
    EXPECT_EQ(frames, 2);
}

// The handle's end waits for the render in flight and the thread's end,
// so that no render outlives the program's exit.
TEST(RenderThread, TheHandlesEndWaitsForTheThread) {
    auto seen = std::make_shared<Seen>();
    std::thread release;
    {
        RenderHandle h = RenderHandle::start(fake_engine(seen));
        auto [tx, rx] = channel::make<PreviewFrame>();
        {
            std::lock_guard g(seen->lock);
            seen->hold = true;
        }
        ASSERT_TRUE(h.set_image(LinearImage::zeros(4, 4)));
        preview(h, 5, tx);
        {
            std::unique_lock g(seen->lock);
            ASSERT_TRUE(seen->changed.wait_for(g, 10s, [&] { return seen->uploads == 1; }));
        }
        release = std::thread([seen] {
            std::this_thread::sleep_for(100ms);
            {
                std::lock_guard g(seen->lock);
                seen->hold = false;
            }
            seen->changed.notify_all();
        });
    }
    bool gone;
    {
        std::lock_guard g(seen->lock);
        gone = seen->road_gone;
    }
    release.join();
    EXPECT_TRUE(gone);
    std::lock_guard g(seen->lock);
    EXPECT_EQ(seen->shown, (std::vector<float>{5}));
}

TEST(RenderThread, ARenderBeforeAnyImageGetsNoAnswer) {
    RenderHandle h = RenderHandle::start(fake_engine(std::make_shared<Seen>()));
    const auto r = h.render_blocking(exposure(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Blocked::lost);
}

TEST(RenderThread, AnAbortedGpuRenderIsAnsweredByTheCpuAndTheGpuIsLeft) {
    auto seen = std::make_shared<Seen>();
    seen->throw_on = [](const RenderSettings& s) { return s.params.exposure_ev == 1; };
    RenderHandle h = RenderHandle::start(fake_engine(seen));
    auto [tx, rx] = channel::make<PreviewFrame>();
    ASSERT_TRUE(h.set_image(LinearImage::zeros(3, 2)));
    preview(h, 1, tx);
    PreviewFrame f;
    ASSERT_EQ(rx.receive_for(f, 60s), channel::Got::value);
    EXPECT_EQ(f.picture.width, 3u);  // the CPU's picture of the source
    std::string label;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (label.empty() && std::chrono::steady_clock::now() < give_up) {
        label = h.try_status().value_or("");
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(label, "CPU (GPU error: it stopped, maybe out of graphics memory)");
    // For good: a new photo stays on the CPU.
    ASSERT_TRUE(h.set_image(LinearImage::zeros(2, 2)));
    preview(h, 2, tx);
    ASSERT_EQ(rx.receive_for(f, 60s), channel::Got::value);
    std::lock_guard g(seen->lock);
    EXPECT_EQ(seen->uploads, 1);
    EXPECT_TRUE(seen->shown.empty());
}

TEST(RenderThread, APhotoTooLargeForTheGpuLetsTheNextOneTryAgain) {
    auto seen = std::make_shared<Seen>();
    seen->fail_upload = [](int n) -> std::optional<gpu::GpuError> {
        if (n == 1) return gpu::GpuError::too_large(20000, 100, 16384);
        return std::nullopt;
    };
    RenderHandle h = RenderHandle::start(fake_engine(seen));
    auto [tx, rx] = channel::make<PreviewFrame>();
    ASSERT_TRUE(h.set_image(LinearImage::zeros(2, 2)));
    preview(h, 1, tx);
    PreviewFrame f;
    ASSERT_EQ(rx.receive_for(f, 60s), channel::Got::value);
    ASSERT_TRUE(h.set_image(LinearImage::zeros(2, 2)));
    preview(h, 2, tx);
    ASSERT_EQ(rx.receive_for(f, 60s), channel::Got::value);
    EXPECT_EQ(h.try_status(),
              "CPU (GPU error: 20000×100 is larger than this GPU's 16384px texture limit)");
    EXPECT_EQ(h.try_status(), "GPU: Fake GPU");
    std::lock_guard g(seen->lock);
    EXPECT_EQ(seen->shown, std::vector<float>{2});
}

TEST(RenderThread, TheSameLocalsAreUploadedOnceAndANewImageUploadsThemAgain) {
    auto seen = std::make_shared<Seen>();
    RenderHandle h = RenderHandle::start(fake_engine(seen));
    auto locals = std::make_shared<const LocalMaps>();
    auto with_locals = [&](float ev) {
        RenderSettings s = exposure(ev);
        s.locals = locals;
        return s;
    };
    ASSERT_TRUE(h.set_image(LinearImage::zeros(2, 2)));
    ASSERT_TRUE(h.render_blocking(with_locals(1)));
    ASSERT_TRUE(h.render_blocking(with_locals(2)));
    ASSERT_TRUE(h.set_image(LinearImage::zeros(2, 2)));
    ASSERT_TRUE(h.render_blocking(with_locals(3)));
    std::lock_guard g(seen->lock);
    // Cleared with each image, and the locals sent after each.
    EXPECT_EQ(seen->mask_uploads, 4);
}

// The CPU road keeps what it made of the photo between renders: each one,
// after a slider moved, a new photo or a lens change, is pipeline::apply's
// picture bit for bit.
TEST(RenderThread, CpuRendersAfterEachChangeAreTheFullRender) {
    RenderHandle h = RenderHandle::start(cpu_engine("for the test"));
    const auto stock = std::make_shared<const FilmStock>(render_testing::rich_negative());
    const auto full = [&](const LinearImage& photo, const RenderSettings& s,
                          const LensCorrection& lens) {
        LinearImage copy = photo;
        EXPECT_TRUE(pipeline::apply(copy, s.params, nullptr, s.stock.get(), lens, nullptr));
        return copy;
    };
    RenderSettings s;
    s.params = render_testing::busy_film();
    s.stock = stock;
    LensCorrection lens;
    LinearImage photo = render_testing::scene(230, 150);
    ASSERT_TRUE(h.set_image(photo));
    const auto check = [&](const char* what) {
        const auto got = h.render_blocking(s);
        ASSERT_TRUE(got) << what;
        EXPECT_TRUE(render_testing::same_bits(*got, full(photo, s, lens))) << what;
    };
    check("first render");
    s.params.grain_amount += 0.1f;
    check("grain");
    s.params.exposure_ev += 0.3f;
    check("exposure");
    s.params.dehaze += 0.2f;
    check("dehaze");
    s.params.lens_manual_distortion = 0.2f;
    check("distortion");
    lens.centre = {0.45f, 0.55f};
    ASSERT_TRUE(h.set_lens(lens));
    check("lens");
    photo = render_testing::scene(150, 230);
    ASSERT_TRUE(h.set_image(photo));
    check("new photo");
}

TEST(PreviewPicture, AFloatImageGetsItsHistogramMarksAndBorder) {
    LinearImage im = LinearImage::zeros(10, 10);
    for (std::size_t i = 0; i < im.pixels.size(); i += 4) {
        im.pixels[i] = im.pixels[i + 1] = im.pixels[i + 2] = 2.0f;  // all clipped white
        im.pixels[i + 3] = 1;
    }
    PreviewOptions o;
    o.clipping = true;
    o.border = Border{BorderStyle::White, 0.1f, 400, 12};
    auto [picture, h] = preview_picture(o, RenderOutput{im});
    ASSERT_TRUE(h);
    EXPECT_FLOAT_EQ(h->clipped_white, 1.0f);
    EXPECT_GT(picture.width, 10u);
    // The middle is painted red for clipping, the corner is the white border.
    const auto px = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &picture.pixels[(std::size_t{y} * picture.width + x) * 4];
        return std::array{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(picture.width / 2, picture.height / 2),
              (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    const auto corner = px(0, 0);
    EXPECT_GT(corner[0], 230);  // the white border's paper
    EXPECT_GT(corner[2], 230);
    EXPECT_EQ(corner[3], 255);
}

}  // namespace
}  // namespace orvan::render
