// The look-match panel's state against channels the test holds: a match
// that ends without a word, one that fails and one that answers; a
// reference decoded on its loader thread, a new one dropping what belonged
// to the old; the grades and the same-shape test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "interchange/export.h"
#include "matcher/panel.h"
#include "platform/textures.h"

namespace orvan::matcher {
namespace {

namespace fs = std::filesystem;

// A running match whose other end the test holds.
channel::Sender<LookMatchResult> fake_match(Matcher& m) {
    // The sender handed back plays the part of the match thread. The pending match gets a fresh
    // stop source and no thread handle, so dropping it closes the receiver and has nothing to
    // join.
    auto [tx, rx] = channel::make<LookMatchResult>();
    m.running.emplace(std::move(rx), std::stop_source{});
    // A name from a structured binding is not moved implicitly on return, so the move is spelled
    // out.
    return std::move(tx);
}

// Polls until the reference loader answered (at most a minute).
void wait_for_reference(Matcher& m, platform::TextureStore* textures, const LinearImage* photo) {
    // The deadline keeps a loader that never answers from hanging the run. Each pass calls
    // take_reference first, so the call that takes the answer in also ends the loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (take_reference(m, textures, photo) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // An ASSERT in a helper leaves only the helper: after a timeout the failure is recorded and
    // the calling test goes on.
    ASSERT_FALSE(m.loading) << "the reference loader did not answer";
}

TEST(MatchChannel, AnEndedMatchIsToldFromOneStillRunning) {
    Matcher m;
    auto tx = fake_match(m);
    // An open channel with nothing in it means the match is still running, so neither the result
    // nor the running match is touched.
    EXPECT_TRUE(poll_match(m)) << "nothing yet: still running";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m.result));
    // Dropping the sender closes the channel with no value in it, which poll_match must tell apart
    // from the merely empty channel above.
    tx.reset();  // the thread ended without sending
    EXPECT_FALSE(poll_match(m));
    EXPECT_FALSE(m.running);
    ASSERT_TRUE(std::holds_alternative<std::string>(m.result));
    EXPECT_EQ(std::get<std::string>(m.result), "the match stopped unexpectedly");
}

TEST(MatchChannel, AnAnswerOrAFailureBecomesTheResult) {
    Matcher m;
    {
        // The inner block destroys the sender before the poll, so a value sent earlier has to be
        // delivered before the closed channel counts.
        auto tx = fake_match(m);
        ASSERT_TRUE(tx.send(Failed{"the photos are framed differently"}));
    }
    EXPECT_FALSE(poll_match(m));
    EXPECT_EQ(std::get<std::string>(m.result), "the photos are framed differently");

    auto tx = fake_match(m);
    // fake_match does not clear the shown result as start_match does, so the earlier failure text
    // may still be here. What is ruled out is a Matched before any answer came.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m.result) ||
                std::holds_alternative<std::string>(m.result));
    Matched answer;
    answer.settings.settings.exposure_ev = 0.7f;
    answer.settings.before = 12;
    answer.settings.after = 1.5f;
    ASSERT_TRUE(tx.send(answer));
    EXPECT_FALSE(poll_match(m));  // the value counts even with its sender alive
    ASSERT_TRUE(std::holds_alternative<Matched>(m.result));
    EXPECT_EQ(std::get<Matched>(m.result).settings.settings.exposure_ev, 0.7f);
    EXPECT_FALSE(tx.wanted()) << "the receiver is dropped once answered";
}

// Gives each test a directory of its own for the reference files and removes it afterwards. The
// process id and the test's name keep runs side by side apart, and the first remove_all clears
// what an earlier run with the same id may have left.
class ReferenceFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvan-reference-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes a picture of one flat colour through the exporter and returns its path. Pixels are
    // four floats each, hence the step of 4, and alpha is set to 1 because zeros leaves it at 0.
    fs::path photo(const char* name, std::uint32_t w, std::uint32_t h) {
        LinearImage im = LinearImage::zeros(w, h);
        for (std::size_t i = 0; i < im.pixels.size(); i += 4)
            im.pixels[i] = 0.4f, im.pixels[i + 1] = 0.2f, im.pixels[i + 2] = 0.1f,
            im.pixels[i + 3] = 1;
        const fs::path p = dir_ / name;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a path cannot do.
        EXPECT_TRUE(photo_export::write_photo_default(im, p));
        return p;
    }
    fs::path dir_;
};

TEST_F(ReferenceFiles, AReferenceLoadsOnItsThreadAndANewOneDropsTheOld) {
    Matcher m;
    platform::HeadlessTextures textures;
    const LinearImage open_photo = LinearImage::zeros(120, 80);

    // A match under way and its result go as soon as a reference is picked.
    auto tx = fake_match(m);
    // Something has to be on show beforehand, or the check that picking a reference clears it
    // would prove nothing.
    m.result = std::string("an older result");
    load_reference(m, photo("same.png", 60, 40));
    EXPECT_FALSE(m.running);
    EXPECT_FALSE(tx.wanted()) << "the old receiver must be dropped";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m.result));
    wait_for_reference(m, &textures, &open_photo);
    ASSERT_TRUE(m.reference);
    EXPECT_EQ(m.reference_name, "same.png");
    EXPECT_EQ(m.mode, MatchMode::same_photo);  // 60 × 40 against 120 × 80
    ASSERT_TRUE(m.reference_texture);
    EXPECT_EQ(m.reference_texture->name(), "reference");
    EXPECT_EQ(m.reference_texture->width(), 60u);

    // A match started while the next reference decodes was against the old one.
    load_reference(m, photo("square.png", 50, 50));
    // This match starts after load_reference has already dropped the running one, so it can only
    // go when take_reference takes the new picture in.
    auto during = fake_match(m);
    wait_for_reference(m, &textures, &open_photo);
    EXPECT_FALSE(m.running);
    EXPECT_FALSE(during.wanted());
    EXPECT_EQ(m.reference_name, "square.png");
    // 50 × 50 has a ratio of 1 against the open photo's 1.5, so the mode chosen for the last
    // reference must change back.
    EXPECT_EQ(m.mode, MatchMode::different_photo);

    // One that does not open says so and keeps the last.
    load_reference(m, dir_ / "missing.jpg");
    // load_reference itself succeeds in starting; the failure arrives as the loader's answer and
    // becomes the shown text, while name and picture stay those of the square reference.
    wait_for_reference(m, &textures, &open_photo);
    ASSERT_TRUE(std::holds_alternative<std::string>(m.result));
    EXPECT_TRUE(std::get<std::string>(m.result).starts_with("Could not open reference: "))
        << std::get<std::string>(m.result);
    EXPECT_EQ(m.reference_name, "square.png");
    ASSERT_TRUE(m.reference);
    EXPECT_EQ(m.reference->width, 50u);
}

TEST(MatchGrades, TheBoundsBelongToTheGradeAbove) {
    // Each bound is tried just below and exactly on it: 1.99 is still nearly identical, 2 is
    // already close. NaN compares false with every bound and so must end in the last grade.
    const struct {
        float d;
        const char* grade;
    } cases[] = {
        {0, "(nearly identical)"},
        {1.99f, "(nearly identical)"},
        {2, "(close)"},
        {4.99f, "(close)"},
        {5, "(roughly)"},
        {9.99f, "(roughly)"},
        {10, "(still different)"},
        {40, "(still different)"},
        {std::numeric_limits<float>::quiet_NaN(), "(still different)"},
    };
    for (const auto& c : cases) EXPECT_EQ(grade(c.d), c.grade) << c.d;
}

TEST(MatchTexts, TheResultSaysWhatWasMeasuredAndWhatToDo) {
    FittedLut made{Lut3d::identity(2), EditParams::defaults(), {}, {}, {}, 0};
    // Shown with one decimal, 6.04 → 2.26 becomes 6.0 → 2.3, and 2.26 lies under 5, hence
    // "(close)". The share 0.145 is expected as 14 %, not 15.
    made.whole = {6.04f, 2.26f};
    made.learned = {5.5f, 0.8f};
    made.unlearned = {9.1f, 8.8f};
    made.unlearned_share = 0.145f;
    struct Case {
        const char* what;
        bool closer;
        std::vector<std::string> changes;
        LutPart lut;
        ResultTexts want;
    };
    // The second and third cases both have no changes and differ in `closer`: true gives "No
    // changes needed." with the settings still offered, false gives the other hint and withdraws
    // them.
    const std::vector<Case> cases = {
        {"changes listed",
         true,
         {"Brighter by 0.30 stops"},
         std::monostate{},
         {"Difference 12.0 → 1.5 (nearly identical)",
          {"Brighter by 0.30 stops"},
          "",
          true,
          "",
          ""}},
        {"nothing to change",
         true,
         {},
         std::monostate{},
         {"Difference 12.0 → 1.5 (nearly identical)", {}, "No changes needed.", true, "", ""}},
        {"no closer look: nothing offered",
         false,
         {},
         std::string("too little usable area (mostly clipped or edges)"),
         {"Difference 12.0 → 1.5 (nearly identical)",
          {},
          "No closer look found",
          false,
          "No LUT: too little usable area (mostly clipped or edges)",
          ""}},
        {"a LUT over the whole picture and where it never learnt",
         true,
         {"Warmer (+0.20)"},
         made,
         {"Difference 12.0 → 1.5 (nearly identical)",
          {"Warmer (+0.20)"},
          "",
          true,
          "LUT: 6.0 → 2.3 (close) (whole picture)",
          "5.5 → 0.8 on the flat areas it learnt from, 9.1 → 8.8 on the 14 % it never saw "
          "(edges, texture, clipping)"}},
    };
    for (const Case& c : cases) {
        Matched r;
        // Before and after are the same for every case, so the difference line is too: 1.5 is
        // under 2 and grades as nearly identical.
        r.settings.before = 12;
        r.settings.after = 1.5f;
        r.settings.closer = c.closer;
        r.changes = c.changes;
        r.lut = c.lut;
        const ResultTexts t = result_texts(r);
        EXPECT_EQ(t.difference, c.want.difference) << c.what;
        EXPECT_EQ(t.notes, c.want.notes) << c.what;
        EXPECT_EQ(t.hint, c.want.hint) << c.what;
        EXPECT_EQ(t.offers_settings, c.want.offers_settings) << c.what;
        EXPECT_EQ(t.lut, c.want.lut) << c.what;
        EXPECT_EQ(t.lut_detail, c.want.lut_detail) << c.what;
    }
}

TEST(MatchGrades, SameShapeWithinTwoPerCent) {
    const LinearImage reference = LinearImage::zeros(400, 300);
    // The reference's ratio is 1.333. 406 × 300 gives 1.353, 1.5 % off and accepted; 410 × 300
    // gives 1.367, 2.5 % off and refused. Size alone does not matter, as 2048 × 1536 shows, but a
    // turned picture does not pass.
    const struct {
        std::uint32_t w, h;
        bool same;
    } cases[] = {{2048, 1536, true}, {2048, 1365, false}, {400, 300, true},
                 {406, 300, true},   {410, 300, false},   {300, 400, false}};
    for (const auto& c : cases) {
        const LinearImage photo = LinearImage::zeros(c.w, c.h);
        EXPECT_EQ(same_shape(&photo, reference), c.same) << c.w << " × " << c.h;
    }
    // Without an open photo there is nothing to compare, and the answer is false.
    EXPECT_FALSE(same_shape(nullptr, reference));
}

}  // namespace
}  // namespace orvan::matcher
