// Batch export: free names (the stem with "_edit", then "_2", "_3", …, never
// over a file), the stop flag read between photos, failures that do not end
// the batch, the chosen photos exported without the open photo's framing,
// and the jobs of bag frames made from their saved edits.

#include "app/export/batch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/export/single.h"
#include "interchange/export.h"
#include "persist/photo_edit.h"
#include "photo/photo.h"
#include "tests/photo_tools.h"

namespace orvan::exporting {
namespace {

namespace fs = std::filesystem;

LinearImage flat(std::uint32_t w, std::uint32_t h) {
    LinearImage im = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = i % 4 == 3 ? 1.0f : 0.3f;
    return im;
}

// Calls a function on every wake-up, on the batch thread.
class HookWaker final : public platform::Waker {
  public:
    explicit HookWaker(std::function<void(int)> hook) : hook_(std::move(hook)) {}
    void wake() override { hook_(++wakes_); }

  private:
    std::function<void(int)> hook_;
    int wakes_ = 0;
};

class BatchTest : public testing_tools::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        fs::create_directories(out());
        ::setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    }
    fs::path out() const { return path("out"); }
    fs::path photo(const std::string& name, std::uint32_t w = 40, std::uint32_t h = 30) {
        const fs::path p = path(name);
        fs::create_directories(p.parent_path());
        EXPECT_TRUE(photo_export::write_photo_default(flat(w, h), p));
        return p;
    }
    Captured look() const {
        Captured c;
        c.settings.params = EditParams::defaults();
        return c;
    }
    // Runs the batch on this thread and gives back its messages.
    std::vector<BatchProgress> run(BatchRequest request, std::function<void(int)> on_wake = {},
                                   std::shared_ptr<std::atomic<bool>> stop = nullptr) {
        if (!stop) stop = std::make_shared<std::atomic<bool>>(false);
        auto [tx, rx] = channel::make<BatchProgress>();
        platform::WakeHandle waker;
        if (on_wake) waker = std::make_shared<HookWaker>(std::move(on_wake));
        batch_export_run(std::move(request), *stop, tx, waker, {});
        std::vector<BatchProgress> got;
        BatchProgress m;
        while (rx.try_receive(m) == channel::Got::value) got.push_back(std::move(m));
        return got;
    }
    BatchRequest request(std::vector<BatchPhotoJob> jobs) {
        BatchRequest r;
        r.jobs = std::move(jobs);
        r.folder = out();
        return r;
    }
    static const BatchFinished& finished(const std::vector<BatchProgress>& got) {
        return std::get<BatchFinished>(got.back().message);
    }
};

TEST_F(BatchTest, NamesAreFreeAndNothingIsOverwritten) {
    const std::vector<fs::path> photos = {photo("a/IMG_1.jpg"), photo("b/IMG_1.jpg"),
                                          photo("c/IMG_2.png")};
    // A file already holds the third photo's name.
    std::ofstream(out() / "IMG_2_edit.jpg") << "kept";
    const auto got = run(request(collect_batch_photo_jobs(photos, look())));
    ASSERT_EQ(got.size(), 4u);
    const BatchFinished& done = finished(got);
    EXPECT_EQ(done.count, 3u);
    EXPECT_FALSE(done.stopped);
    EXPECT_TRUE(done.failures.empty());
    for (const char* name : {"IMG_1_edit.jpg", "IMG_1_edit_2.jpg", "IMG_2_edit_2.jpg"})
        EXPECT_TRUE(load_photo(out() / name)) << name;
    EXPECT_EQ(testing_tools::run("cat " + testing_tools::quoted(out() / "IMG_2_edit.jpg")).out,
              "kept");
    const auto& step = std::get<BatchStep>(got[1].message);
    EXPECT_EQ(step.index, 1u);
    EXPECT_EQ(step.total, 3u);
    EXPECT_EQ(step.name, "IMG_1.jpg");
}

TEST_F(BatchTest, StopTakesEffectBeforeTheNextPhoto) {
    std::vector<fs::path> photos;
    for (int i = 1; i <= 5; ++i) photos.push_back(photo(fmt::format("IMG_{}.jpg", i)));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // "Stop batch" pressed while the second photo is being exported (its
    // step message has woken the GUI).
    const auto got = run(
        request(collect_batch_photo_jobs(photos, look())),
        [&](int wakes) {
            if (wakes == 2) stop->store(true);
        },
        stop);
    const BatchFinished& done = finished(got);
    EXPECT_EQ(done.count, 2u);
    EXPECT_TRUE(done.stopped);
    EXPECT_EQ(got.size(), 3u);  // two steps and the end
    EXPECT_TRUE(fs::exists(out() / "IMG_2_edit.jpg"));
    EXPECT_FALSE(fs::exists(out() / "IMG_3_edit.jpg"));
}

TEST_F(BatchTest, AnEmptyBatchOnlyEnds) {
    const auto got = run(request({}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(finished(got).count, 0u);
    EXPECT_FALSE(finished(got).stopped);
}

TEST_F(BatchTest, FailuresAreLinesAndTheBatchGoesOn) {
    std::vector<BatchPhotoJob> jobs = collect_batch_photo_jobs(
        std::vector<fs::path>{path("missing.jpg"), photo("IMG_5.jpg"), photo("IMG_6.jpg")}, look());
    jobs[2].problem = "its saved edit can't be read";
    BatchRequest r = request(std::move(jobs));
    r.failures = {"Roll A: no such folder"};
    const auto got = run(std::move(r));
    const BatchFinished& done = finished(got);
    EXPECT_EQ(done.count, 1u);
    ASSERT_EQ(done.failures.size(), 3u);
    EXPECT_EQ(done.failures[0], "Roll A: no such folder");
    EXPECT_TRUE(done.failures[1].starts_with("missing.jpg: ")) << done.failures[1];
    EXPECT_EQ(done.failures[2], "IMG_6.jpg: its saved edit can't be read");
    EXPECT_FALSE(fs::exists(out() / "IMG_6_edit.jpg"));
}

TEST_F(BatchTest, ChosenPhotosTakeTheLookAndBorderButNotTheFraming) {
    Captured c = look();
    c.border.style = BorderStyle::White;
    c.recipe = "ORVAN2-shared";
    const BatchPhotoJob job = batch_photo_job(path("IMG_7.jpg"), c);
    EXPECT_EQ(job.framing, Framing{});
    EXPECT_TRUE(job.masks && job.masks->empty());
    EXPECT_TRUE(job.spots && job.spots->empty());
    EXPECT_EQ(job.border.style, BorderStyle::White);
    EXPECT_EQ(job.recipe, "ORVAN2-shared");
    EXPECT_FALSE(job.problem);
}

TEST_F(BatchTest, BagJobsComeFromTheFramesSavedEdits) {
    // No edit file: the neutral edit, no note, no recipe.
    const BatchPhotoJob none = bag_export_job(photo("roll/F1.jpg"));
    EXPECT_FALSE(none.problem);
    EXPECT_FALSE(none.recipe);
    EXPECT_EQ(none.settings.params, EditParams::defaults());
    EXPECT_EQ(none.border.iso, 100u);  // the built-in slide film's speed

    // A saved edit: its framing, border, masks, and a recipe.
    const fs::path f2 = photo("roll/F2.jpg");
    PhotoEdit edit;
    edit.look = "format = 2\nexposure_ev = 0.5\n";
    edit.framing.quarter_turns = 1;
    edit.border.style = BorderStyle::FilmEdge;
    ASSERT_TRUE(edit.save(f2));
    const BatchPhotoJob saved = bag_export_job(f2);
    EXPECT_FALSE(saved.problem);
    EXPECT_FLOAT_EQ(saved.settings.params.exposure_ev, 0.5f);
    EXPECT_EQ(saved.framing.quarter_turns, 1);
    EXPECT_EQ(saved.border.style, BorderStyle::FilmEdge);
    ASSERT_TRUE(saved.recipe);
    EXPECT_TRUE(saved.recipe->starts_with("ORVAN2-"));

    // A damaged edit file, under the frame's own key or under the key an
    // older spelling of its path had; a look naming a stock that is not there.
    const fs::path f3 = photo("roll/F3.jpg"), f5 = photo("roll/F5.jpg");
    const fs::path f5_spelled = f5.parent_path().native() + "//F5.jpg";
    const fs::path edits = photo_edit::edit_path(f3).parent_path();
    for (const auto& [frame, file] :
         {std::pair{f3, photo_edit::edit_path(f3)},
          std::pair{f5_spelled,
                    edits / fmt::format("{:016x}.toml", settings::fnv1a(f5_spelled.native()))}}) {
        fs::create_directories(edits);
        std::ofstream(file) << "look = [";
        EXPECT_EQ(bag_export_job(frame).problem, "its saved edit can't be read") << frame;
    }
    const fs::path f4 = photo("roll/F4.jpg");
    edit.look = "format = 2\nstock = \"no_such_stock\"\nfilm_amount = 1.0\n";
    ASSERT_TRUE(edit.save(f4));
    const auto missing = bag_export_job(f4).problem;
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("no_such_stock"), std::string::npos) << *missing;
}

}  // namespace
}  // namespace orvan::exporting
