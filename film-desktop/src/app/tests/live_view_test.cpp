// Live view in phone mode: the camera's frames through the settings, at
// the camera's pace and no faster than the display's (a new frame once the
// last one's render is back and both have passed), no larger than the view
// shows them, without the last photo's framing.

#include <gtest/gtest.h>

#include "app/tests/app_fixture.h"

namespace orvan::testing_app {
namespace {

// The demo camera, counting the frames taken from it, giving them as often
// as asked or every `interval`.
class CountingCamera final : public CameraSource {
  public:
    std::expected<void, std::string> start() override { return demo_.start(); }
    void stop() override { demo_.stop(); }
    std::optional<LinearImage> frame(bool full_size) override {
        ++taken;
        return demo_.frame(full_size);
    }
    std::chrono::milliseconds frame_interval() const override { return interval; }
    int taken = 0;
    std::chrono::milliseconds interval{0};

  private:
    DemoCamera demo_;
};

class LiveView : public AppTest {
  protected:
    App& live(std::shared_ptr<RenderGate> gate = std::make_shared<RenderGate>()) {
        gate_ = gate;
        render::Engine engine = gated_engine(gate);
        PhoneStart start;
        start.export_folder = scratch_ / "Orvan";
        start.photo_access = std::make_unique<PhotoAccess>();
        auto camera = std::make_unique<CountingCamera>();
        camera_ = camera.get();
        start.camera = std::move(camera);
        App& app = make(std::move(engine), std::move(start));
        app.clock = [this] { return now_; };
        EXPECT_TRUE(app.phone->camera->start());
        app.live_view = true;
        return app;
    }
    void TearDown() override {
        if (gate_) gate_->set(true);
        AppTest::TearDown();
    }
    std::shared_ptr<RenderGate> gate_;
    CountingCamera* camera_ = nullptr;
    App::Clock::time_point now_ = App::Clock::now();
};

TEST_F(LiveView, TheViewKeepsAPictureWhileTheNextFrameRenders) {
    App& app = live();
    ASSERT_TRUE(frames_until([&] { return static_cast<bool>(app.photo_texture); }));
    // Every camera frame is a new render source; the picture shown stays
    // until its render replaces it, so the view never goes blank.
    const std::uint64_t first = app.generation;
    ASSERT_TRUE(frames_until([&] {
        now_ += std::chrono::milliseconds(20);
        EXPECT_TRUE(app.photo_texture);
        return app.generation >= first + 10;
    }));
}

// While a frame's render is under way no other frame is taken, however
// many display frames pass; once it is back, the next is taken only after
// the display has shown a frame.
TEST_F(LiveView, OneFrameIsRenderedAtATimeAtTheDisplaysPace) {
    auto gate = std::make_shared<RenderGate>();
    gate->set(false);
    App& app = live(gate);
    frame();
    ASSERT_EQ(camera_->taken, 1);
    for (int i = 0; i < 10; ++i) {
        now_ += std::chrono::milliseconds(20);
        frame();
    }
    EXPECT_EQ(camera_->taken, 1) << "a render was queued behind the one under way";
    EXPECT_TRUE(app.live_render_pending);

    gate->set(true);
    ASSERT_TRUE(frames_until([&] { return !app.live_render_pending; }));
    // Sooner than a display frame after the last camera frame: none taken.
    const int taken = camera_->taken;
    now_ = *app.live_frame_at + platform::Frame{}.shown_every - std::chrono::milliseconds(1);
    frame();
    EXPECT_EQ(camera_->taken, taken);
    now_ += std::chrono::milliseconds(2);
    frame();
    EXPECT_EQ(camera_->taken, taken + 1);
}

// A camera slower than the display is asked for a frame no more often
// than it gives one, and the window waits for the next one instead of
// drawing at the display's pace.
TEST_F(LiveView, TheCameraIsAskedNoMoreOftenThanItGivesFrames) {
    App& app = live();
    camera_->interval = DemoCamera::FRAME_INTERVAL;
    ASSERT_EQ(DemoCamera().frame_interval(), std::chrono::milliseconds(33));
    frame();
    ASSERT_EQ(camera_->taken, 1);
    ASSERT_TRUE(frames_until([&] { return !app.live_render_pending; }));
    const int taken = camera_->taken;
    const auto shown_every = platform::Frame{}.shown_every;  // 16 ms
    now_ = *app.live_frame_at + shown_every + std::chrono::milliseconds(4);
    const platform::Frame waiting = frame();
    EXPECT_EQ(camera_->taken, taken) << "a frame was asked for before the camera had one";
    EXPECT_EQ(waiting.repaint, std::chrono::milliseconds(13));
    now_ = *app.live_frame_at + std::chrono::milliseconds(33);
    frame();
    EXPECT_EQ(camera_->taken, taken + 1);
}

// In the phone window the camera's picture is rendered no larger than the
// photo view shows it.
TEST_F(LiveView, TheCameraIsRenderedNoLargerThanItIsShown) {
    gui_ = std::make_unique<platform::HeadlessGui>(PHONE_WIDTH, PHONE_HEIGHT);
    App& app = live();
    for (int i = 0; i < 3; ++i) {
        now_ += std::chrono::milliseconds(600);
        frame();
    }
    ASSERT_TRUE(app.preview);
    ASSERT_GT(app.view_pixels[0], 0);
    EXPECT_LE(app.preview->width, app.view_pixels[0]);
    EXPECT_LE(app.preview->height, app.view_pixels[1]);
    // Reduced by a whole factor from the camera's 360 × 640.
    ASSERT_LT(app.preview->width, 360u);
    const std::uint32_t factor = 360 / app.preview->width;
    EXPECT_EQ(app.preview->width * factor, 360u);
    EXPECT_EQ(app.preview->height, 640 / factor);
    ASSERT_TRUE(app.framed_image);
    EXPECT_EQ(app.framed_image->width, app.preview->width);
}

// The last photo's crop, straighten and turn stay with the photo: the
// camera's picture is rendered whole.
TEST_F(LiveView, TheCameraIsNotFramedAsTheLastPhotoWas) {
    App& app = live();
    app.framing.crop = {0.1f, 0.2f, 0.6f, 0.7f};
    app.framing.straighten = 7;
    app.framing.quarter_turns = 1;
    frame();
    ASSERT_TRUE(app.preview);
    ASSERT_TRUE(app.framed_image);
    EXPECT_EQ(app.framed_image->width, app.preview->width);
    EXPECT_EQ(app.framed_image->height, app.preview->height);
    EXPECT_EQ(app.framed_image->pixels, app.preview->pixels);
    // The photo keeps its framing for when live view ends.
    EXPECT_EQ(app.framing.quarter_turns, 1);
}

}  // namespace
}  // namespace orvan::testing_app
