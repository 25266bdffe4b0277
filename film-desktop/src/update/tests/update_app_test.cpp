// The update check as the application's frames run it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/tests/app_fixture.h"
#include "app/update_notice.h"
#include "update/checker.h"

namespace orvan::testing_app {
namespace {

class UpdateInApp : public AppTest {
  protected:
    // The variable belongs to the whole process, so a value left set would reach the tests that
    // run after this one.
    void TearDown() override {
        ::unsetenv(update::UPDATE_URL_VARIABLE);
        AppTest::TearDown();
    }
    // A checker with a key whose client counts how often it is made and
    // finds nothing newer.
    void arm(App& app) {
        // The text need not be a real key, because the make_client below ignores it; it has to be
        // non-blank so that the checker is not disabled.
        app.update_state.setup.public_key = "a key";
        app.update_state.setup.feed_url = "https://updates.example/latest.json";
        app.update_state.setup.make_client =
            [this](const update::Version&, const update::ClientConfig&, std::chrono::seconds)
            -> std::expected<std::unique_ptr<update::Client>, std::string> {
            // Counted before the error is returned, so a check that gets no client still counts.
            // The error then becomes the check's failure text, "offline".
            ++made;
            return std::unexpected(std::string("offline"));
        };
    }
    // Atomic, so that a check's thread can raise it while the test reads it.
    std::atomic<int> made{0};
};

TEST_F(UpdateInApp, TheBuiltInDefaultNeverChecks) {
    // The build's key is empty unless a build sets it.
    if (!update::PUBLIC_KEY.empty()) GTEST_SKIP() << "this build has an update key";
    ::setenv(update::UPDATE_URL_VARIABLE, "", 1);
    App& app = make();
    frame();
    // arm is not called here, so the setup is the one the app came with, and a single frame is
    // enough to settle on Disabled.
    EXPECT_TRUE(app.update_state.is<update::state::Disabled>());
    EXPECT_FALSE(app.update_state.running());
    EXPECT_EQ(update::status_text(app.update_state), "This build doesn't update itself");
}

TEST_F(UpdateInApp, TheVariableChecksAtStartButNotWhenOffOrOnThePhone) {
    ::setenv(update::UPDATE_URL_VARIABLE, "ignored", 1);
    struct Case {
        const char* name;
        bool phone, off;
        int checks;
    } cases[] = {
        {"desktop", false, false, 1}, {"checks off", false, true, 0}, {"phone", true, false, 0}};
    for (const auto& c : cases) {
        // The counter belongs to the fixture and the three cases share it, so it starts again from
        // zero for each app.
        made = 0;
        App& app = c.phone ? make_phone() : make();
        arm(app);
        app.no_update_checks = c.off;
        // With the last check set to now, the daily rule cannot start one; the single check
        // expected on the desktop comes from the variable.
        app.last_update_check = update::unix_now().value();  // a day has not passed
        ASSERT_TRUE(frames_until([&] { return !app.update_state.running(); }, 5)) << c.name;
        // Further frames with the variable still set show that a check which has ended is not
        // started again: the count stays at 1.
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(made, c.checks) << c.name;
        if (c.checks) {
            EXPECT_EQ(update::failure_text(app.update_state), "offline") << c.name;
        }
    }
}

TEST_F(UpdateInApp, ADayAfterTheLastCheckTheFrameStartsOne) {
    App& app = make();
    arm(app);
    // Exactly 86,400 s is the first moment at which a check is due.
    app.last_update_check = update::unix_now().value() - 86'400;
    frame();
    // Waiting for "not running" alone would also pass if no check had started, so the count is
    // part of the condition.
    EXPECT_TRUE(frames_until([&] { return made == 1 && !app.update_state.running(); }, 5));
}

TEST_F(UpdateInApp, TheRestartSavesFirstAndTellsWhyItCouldNotInstall) {
    App& app = make();
    arm(app);
    // A check made just now keeps the frame below from starting one, which would get in the way of
    // the Ready state set by hand.
    app.last_update_check = update::unix_now().value();
    frame();
    auto ready = std::make_unique<update::ReadyUpdate>();
    ready->version = "0.1.5";
    // The release keeps the version as the feed wrote it, while the update's own version is the
    // form without the "v".
    ready->release.version = "v0.1.5";
    ready->release.format = "deb";
    app.update_state.state = update::state::Ready{std::move(ready)};
    // With the file removed first, finding it afterwards proves that the restart itself saved the
    // session, even though the install then failed.
    fs::remove(settings_folder() / "session.toml");
    bool relaunched = false;
    // The install asks the armed setup for a client and gets "offline", so this callback must not
    // be reached. The state turns from Ready to a failure, which is why the second call further
    // down changes nothing.
    restart_into_update(app, [&](const fs::path&) {
        relaunched = true;
        return std::expected<void, std::string>{};
    });
    EXPECT_TRUE(fs::exists(settings_folder() / "session.toml"));
    EXPECT_FALSE(relaunched);
    EXPECT_EQ(app.status, "Couldn't update: offline");
    EXPECT_EQ(update::failure_text(app.update_state), "offline");
    // Nothing is left to restart into.
    restart_into_update(app);
    EXPECT_EQ(app.status, "Couldn't update: offline");
}

TEST(RestartHoverText, NotesFollowTheSentenceUnlessBlank) {
    // The sentence has no full stop of its own; one is added, with a blank line, when notes
    // follow. Notes of nothing but white space count as none.
    constexpr std::string_view BARE =
        "Restart Orvan into the new version (your work is saved first)";
    struct Case {
        std::optional<std::string> notes;
        std::string text;
    } cases[] = {{std::nullopt, std::string(BARE)},
                 {" \n\t", std::string(BARE)},
                 {"Sharper grain", std::string(BARE) + ".\n\nSharper grain"}};
    for (const auto& c : cases) EXPECT_EQ(restart_hover_text(c.notes), c.text);
}

}  // namespace
}  // namespace orvan::testing_app
