// The roll thumbnail workers: a cancelled loader (or one nobody listens to)
// starts no more jobs, at most a few decode at a time, a frame that cannot
// be read gives none, and a small frame's preview keeps its size.

#include "app/roll_thumbnails.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "interchange/export.h"
#include "platform/services.h"

namespace orvan::thumbnails {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch directory, made before it and deleted with its photos afterwards.
// The process id in the name keeps test programs running at the same time out of each other's
// files.
class ThumbnailsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orvan-thumbs-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A failed write is reported with EXPECT because ASSERT can only be used in functions
    // returning void; the path is returned even then.
    fs::path photo(const std::string& name, std::uint32_t w, std::uint32_t h) {
        LinearImage im = LinearImage::zeros(w, h);
        for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = 0.4f;
        const fs::path p = dir_ / name;
        EXPECT_TRUE(photo_export::write_photo_default(im, p));
        return p;
    }
    fs::path dir_;
};

// Stops at the first answer that is not a value, whether empty or closed, and never waits. It
// gives the complete result only once the worker has finished sending.
std::vector<Thumbnail> drain(channel::Receiver<Thumbnail>& rx) {
    std::vector<Thumbnail> got;
    Thumbnail t;
    while (rx.try_receive(t) == channel::Got::value) got.push_back(std::move(t));
    return got;
}

TEST_F(ThumbnailsTest, EveryFrameGetsAThumbnailOrNoneAndTheGuiIsWoken) {
    std::ofstream(dir_ / "broken.jpg") << "not a photo";
    auto [tx, rx] = channel::make<Thumbnail>();
    auto waker = std::make_shared<platform::CountingWaker>();
    LoaderInput in{tx,
                   {photo("a.jpg", 640, 480), dir_ / "broken.jpg", photo("c.png", 200, 150)},
                   std::make_shared<std::atomic<bool>>(false),
                   waker};
    // The loader's input holds its own sender. Dropping this one lets the channel read as closed,
    // not merely empty, once the loader has returned.
    tx.reset();
    roll_thumbnail_thread(std::move(in));
    auto got = drain(rx);
    ASSERT_EQ(got.size(), 3u);
    // Jobs may finish in any order, so the results are put back in frame order before they are
    // indexed.
    std::sort(got.begin(), got.end(),
              [](const Thumbnail& a, const Thumbnail& b) { return a.frame < b.frame; });
    ASSERT_TRUE(got[0].image);
    EXPECT_EQ(got[0].image->width, 320u);
    EXPECT_FALSE(got[1].image);
    ASSERT_TRUE(got[2].image);
    EXPECT_EQ(got[2].image->width, 200u);
    EXPECT_EQ(waker->wakes.load(), 3);
    Thumbnail t;
    EXPECT_EQ(rx.try_receive(t), channel::Got::closed) << "the loader let go of its channel";
}

TEST_F(ThumbnailsTest, ACancelledLoaderOrOneNobodyHearsDoesNoWork) {
    const fs::path p = photo("a.jpg", 64, 48);
    auto waker = std::make_shared<platform::CountingWaker>();
    {
        auto [tx, rx] = channel::make<Thumbnail>();
        roll_thumbnail_thread({tx, {p, p, p}, std::make_shared<std::atomic<bool>>(true), waker});
        EXPECT_TRUE(drain(rx).empty());
    }
    {
        auto [tx, rx] = channel::make<Thumbnail>();
        // The cancel flag stays false here, so only the closed channel can hold the loader back.
        rx.close();  // a newer loader's roll page
        roll_thumbnail_thread({tx, {p, p}, std::make_shared<std::atomic<bool>>(false), waker});
    }
    EXPECT_EQ(waker->wakes.load(), 0);
}

TEST(RunBounded, NoMoreThanTheBoundRunAtOnce) {
    std::mutex lock;
    int running = 0, most = 0, ran = 0;
    run_bounded(40, LOADER_AT_ONCE, [&](std::size_t) {
        {
            std::lock_guard g(lock);
            most = std::max(most, ++running);
            ++ran;
        }
        // Sleeping outside the lock lets jobs overlap. Under the lock they would run one by one,
        // and the peak would stay at 1 whatever the bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        std::lock_guard g(lock);
        --running;
    });
    EXPECT_EQ(ran, 40);
    EXPECT_LE(most, static_cast<int>(LOADER_AT_ONCE));
}

TEST_F(ThumbnailsTest, TheFramePreviewIsTheWholePhotoShrunk) {
    struct Case {
        fs::path photo;
        std::optional<std::array<std::uint32_t, 2>> size;
    };
    // A valid PNG signature followed by junk: the file looks like a PNG by its first bytes but
    // cannot be decoded.
    std::ofstream(dir_ / "corrupt.png") << "\x89PNG\r\n\x1a\n broken";
    for (const Case& c :
         {Case{photo("big.jpg", 960, 640), std::array<std::uint32_t, 2>{320, 213}},
          Case{photo("small.png", 200, 150), std::array<std::uint32_t, 2>{200, 150}},
          Case{dir_ / "corrupt.png", std::nullopt}}) {
        auto [tx, rx] = channel::make<std::optional<LinearImage>>();
        auto waker = std::make_shared<platform::CountingWaker>();
        frame_thumbnail_thread({std::move(tx), c.photo, waker});
        std::optional<LinearImage> got;
        // An unreadable photo must still send a value, an empty optional, so that the receiver can
        // tell failure from no answer.
        ASSERT_EQ(rx.try_receive(got), channel::Got::value);
        EXPECT_EQ(got.has_value(), c.size.has_value()) << c.photo;
        if (got && c.size) {
            EXPECT_EQ((std::array{got->width, got->height}), *c.size) << c.photo;
        }
        EXPECT_EQ(waker->wakes.load(), 1);
    }
}

}  // namespace
}  // namespace orvan::thumbnails
