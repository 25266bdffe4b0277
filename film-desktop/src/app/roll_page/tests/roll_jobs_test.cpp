// The roll page's thumbnail workers on their own: a cancelled loader (or
// one nobody listens to) starts no more jobs, at most a few decode at a
// time and in order, a frame that cannot be read gives none, and a small
// frame's preview keeps its size.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/roll_page/roll_jobs.h"
#include "interchange/export.h"
#include "platform/services.h"

namespace orvan::roll_jobs {
namespace {

namespace fs = std::filesystem;

// Each test works on real files in a folder named after the process id, so two test processes
// running at once do not share it. The folder is removed after each test together with the photos
// written into it.
class RollJobsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orvan-roll-jobs-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The picture is one flat value, since the tests look at sizes and at whether a file decodes,
    // not at colours. A failed write is reported with EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    fs::path photo(const std::string& name, std::uint32_t w, std::uint32_t h) {
        LinearImage im = LinearImage::zeros(w, h);
        for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = 0.4f;
        const fs::path p = dir_ / name;
        EXPECT_TRUE(photo_export::write_photo_default(im, p));
        return p;
    }
    fs::path dir_;
};

// Takes what is already queued and stops at the first answer that is not a value, so it does not
// wait. Call it once the jobs have returned, or late results are missed.
std::vector<Thumbnail> drain(channel::Receiver<Thumbnail>& rx) {
    std::vector<Thumbnail> got;
    Thumbnail t;
    while (rx.try_receive(t) == channel::Got::value) got.push_back(std::move(t));
    return got;
}

Cancel flag(bool set) { return std::make_shared<std::atomic<bool>>(set); }

TEST_F(RollJobsTest, EveryFrameGetsAThumbnailOrNoneAndTheGuiIsWoken) {
    std::ofstream(dir_ / "broken.jpg") << "not a photo";
    auto [tx, rx] = channel::make<Thumbnail>();
    auto waker = std::make_shared<platform::CountingWaker>();
    // Called directly, not on a thread of its own: its results are in the channel when it returns.
    roll_thumbnail_thread({photo("a.jpg", 640, 480), dir_ / "broken.jpg", photo("c.png", 200, 150)},
                          tx, flag(false), waker);
    auto got = drain(rx);
    ASSERT_EQ(got.size(), 3u);
    // Jobs may finish in another order than they were given, so the results are sorted by path
    // before they are checked by index: a.jpg, broken.jpg, c.png.
    std::sort(got.begin(), got.end(),
              [](const Thumbnail& a, const Thumbnail& b) { return a.frame < b.frame; });
    ASSERT_TRUE(got[0].image);
    EXPECT_EQ(got[0].image->width, 320u);
    EXPECT_FALSE(got[1].image);
    ASSERT_TRUE(got[2].image);
    EXPECT_EQ(got[2].image->width, 200u);
    // One wake per result, the failed frame's included.
    EXPECT_EQ(waker->wakes.load(), 3);
}

TEST_F(RollJobsTest, ACancelledLoaderOrOneNobodyHearsDoesNoWork) {
    const fs::path p = photo("a.jpg", 64, 48);
    // Shared by both blocks, so the zero at the end covers the cancelled loader and the unheard
    // one.
    auto waker = std::make_shared<platform::CountingWaker>();
    {
        auto [tx, rx] = channel::make<Thumbnail>();
        roll_thumbnail_thread({p, p, p}, tx, flag(true), waker);
        EXPECT_TRUE(drain(rx).empty());
    }
    {
        auto [tx, rx] = channel::make<Thumbnail>();
        rx.close();  // the roll page started a newer loader
        roll_thumbnail_thread({p, p}, tx, flag(false), waker);
    }
    EXPECT_EQ(waker->wakes.load(), 0);
}

TEST(ForEachBounded, StartsInOrderAndNoMoreThanTheBoundRunAtOnce) {
    EXPECT_GE(pool_threads(), 1u);
    EXPECT_LE(pool_threads(), LOADER_AT_ONCE);
    for (const std::size_t bound : {std::size_t{1}, LOADER_AT_ONCE}) {
        std::mutex lock;
        std::size_t running = 0, most = 0;
        std::vector<std::size_t> started;
        for_each_bounded(40, bound, [&](std::size_t i) {
            {
                std::lock_guard g(lock);
                most = std::max(most, ++running);
                started.push_back(i);
            }
            // Yielding outside the lock gives other jobs a chance to overlap with this one; while
            // the lock was held, the highest count could not pass 1.
            std::this_thread::yield();
            std::lock_guard g(lock);
            --running;
        });
        ASSERT_EQ(started.size(), 40u);
        EXPECT_LE(most, bound);
        // Each job is taken after the one before it.
        for (std::size_t i = 0; i < started.size(); ++i)
            EXPECT_LE(started[i], i + bound - 1) << "bound " << bound;
    }
    // With no jobs the function must return without calling the body.
    std::size_t ran = 0;
    for_each_bounded(0, LOADER_AT_ONCE, [&](std::size_t) { ++ran; });
    EXPECT_EQ(ran, 0u);
}

TEST_F(RollJobsTest, TheFramePreviewIsTheWholePhotoShrunk) {
    struct Case {
        fs::path photo;
        std::optional<std::array<std::uint32_t, 2>> size;
    };
    std::ofstream(dir_ / "corrupt.png") << "\x89PNG\r\n\x1a\n broken";
    for (const Case& c :
         {Case{photo("big.jpg", 960, 640), std::array<std::uint32_t, 2>{320, 213}},
          Case{photo("small.png", 200, 150), std::array<std::uint32_t, 2>{200, 150}},
          Case{dir_ / "corrupt.png", std::nullopt}}) {
        auto [tx, rx] = channel::make<std::optional<LinearImage>>();
        auto waker = std::make_shared<platform::CountingWaker>();
        frame_thumbnail_thread(c.photo, tx, waker);
        std::optional<LinearImage> got;
        // The message is itself an optional, so there are two answers to tell apart: a value
        // arrived, and that value holds an image. A corrupt file must still send an empty one and
        // wake the GUI.
        ASSERT_EQ(rx.try_receive(got), channel::Got::value);
        EXPECT_EQ(got.has_value(), c.size.has_value()) << c.photo;
        if (got && c.size) {
            EXPECT_EQ((std::array{got->width, got->height}), *c.size) << c.photo;
        }
        EXPECT_EQ(waker->wakes.load(), 1);
    }
}

}  // namespace
}  // namespace orvan::roll_jobs
