/*
 * Runs the update checker against a scripted client instead of the network, and checks its states,
 * the texts shown for them, the daily timing and the restart step. A Rig joins a checker to a
 * Script, and the FakeClient made for a check answers from that Script. A test fills the Script,
 * calls start_check and then polls, since polling is what brings the check's results into
 * checker.state. The answers are plain fields without a lock, so they have to be set before the
 * check starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/services.h"
#include "update/checker.h"

namespace orvan::update {
namespace {

using namespace std::chrono_literals;

// What the fake client answers, shared with the test.
struct Script {
    // The default is a success that holds no release, so a test that changes nothing ends up to
    // date. The install, in contrast, fails unless a test says otherwise.
    std::expected<std::optional<Release>, std::string> found = std::optional<Release>{};
    std::expected<std::vector<std::uint8_t>, std::string> download = std::vector<std::uint8_t>{};
    std::expected<void, std::string> install = std::unexpected(std::string("not here"));
    std::shared_future<void> download_may_end;  // held until the test lets it go
    bool throw_in_download = false;
    // Atomic because a test may read it while a check is still under way; the fields below are
    // read after the check has ended.
    std::atomic<int> made{0};
    ClientConfig config;
    std::chrono::seconds timeout{};
    std::chrono::seconds download_timeout{};
};

class FakeClient final : public Client {
  public:
    explicit FakeClient(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    std::expected<std::optional<Release>, std::string> check() override { return s_->found; }
    std::expected<std::vector<std::uint8_t>, std::string> download(const Release& r) override {
        // Kept so that a test can see which time limit the checker put into the release before
        // asking for the download.
        s_->download_timeout = r.timeout;
        // A default shared_future has no state and must not be waited on, so a test that sets no
        // gate goes straight through.
        if (s_->download_may_end.valid()) s_->download_may_end.wait();
        // The exception leaves the check without a result to report, and the checker has to notice
        // that by itself.
        if (s_->throw_in_download) throw std::runtime_error("lost");
        return s_->download;
    }
    std::expected<void, std::string> install(const Release&,
                                             std::span<const std::uint8_t>) override {
        return s_->install;
    }

  private:
    std::shared_ptr<Script> s_;
};

// The address is a placeholder that the fake client does not fetch; the tests vary the version and
// the notes.
Release release(std::string version, std::optional<std::string> notes = {}) {
    Release r;
    r.version = std::move(version);
    r.url = "https://updates.example/orvan.deb";
    r.format = "deb";
    r.notes = std::move(notes);
    return r;
}

// A checker whose client is the fake.
struct Rig {
    // Members are initialised before this body runs, so script already exists when the lambda
    // copies its pointer. That copy, and the one in each client, keep the Script alive for as long
    // as a check may use it.
    Rig() {
        checker.setup.feed_url = "https://updates.example/latest.json";
        // The spaces and the line end around the key are there on purpose: a test below expects
        // the client to get "some key".
        checker.setup.public_key = " some key \n";
        checker.setup.make_client = [s = script](const Version&, const ClientConfig& c,
                                                 std::chrono::seconds timeout)
            -> std::expected<std::unique_ptr<Client>, std::string> {
            ++s->made;
            s->config = c;
            s->timeout = timeout;
            return std::make_unique<FakeClient>(s);
        };
    }
    // Polls until the check ends; true when it ended up to date.
    bool finish() {
        // The bound, 2000 rounds of at least 1 ms, keeps a stuck check from hanging the test run.
        // A result of false means the check ended in another way, such as Ready or Failed, so
        // callers look at the state next.
        for (int i = 0; i < 2000 && checker.running(); ++i) {
            if (poll(checker)) return true;
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_FALSE(checker.running());
        return false;
    }
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<platform::CountingWaker> waker = std::make_shared<platform::CountingWaker>();
    // Declared last and so destroyed first, while the script and the waker it works with still
    // exist.
    UpdateChecker checker;
};

// The trailing underscore keeps the fixture's name apart from the UpdateChecker type in the same
// namespace. GoogleTest builds a new fixture, and with it a new Rig, for each test.
class UpdateChecker_ : public ::testing::Test, public Rig {};

TEST_F(UpdateChecker_, AnEmptyKeyIsDisabledAndNeverMakesAClient) {
    // White space alone counts as no key, and that is decided before a client is asked for.
    checker.setup.public_key = " \t\n";
    start_check(checker, waker);
    EXPECT_TRUE(checker.is<state::Disabled>());
    EXPECT_FALSE(checker.running());
    EXPECT_EQ(script->made, 0);
    EXPECT_EQ(status_text(checker), "This build doesn't update itself");
}

TEST_F(UpdateChecker_, TheFeedsOwnVersionIsUpToDate) {
    start_check(checker, waker);
    // start_check sets this state itself, so it can be seen before the first poll.
    EXPECT_TRUE(checker.is<state::Checking>());
    EXPECT_EQ(status_text(checker), "Checking for updates…");
    EXPECT_TRUE(finish());
    EXPECT_TRUE(checker.is<state::UpToDate>());
    EXPECT_EQ(status_text(checker), "Up to date (0.1.4)");
    // The client was made as the check says: the one endpoint, the key
    // trimmed, 60 s.
    EXPECT_EQ(script->config.endpoints,
              std::vector<std::string>{"https://updates.example/latest.json"});
    EXPECT_EQ(script->config.public_key, "some key");
    EXPECT_EQ(script->timeout, 60s);
    // The check must wake the waiting program at least once, or its result would lie there until
    // something else caused a poll. How many wakes there are is left open.
    EXPECT_GE(waker->wakes, 1);
}

// The download is held back by a promise, because Downloading could otherwise come and go between
// two polls. Both spellings of the offered version, with and without the "v", must come out as
// 0.1.5.
TEST_F(UpdateChecker_, ANewerReleaseIsDownloadedThenReady) {
    for (const char* offered : {"0.1.5", "v0.1.5"}) {
        std::promise<void> let_go;
        script->download_may_end = let_go.get_future().share();
        script->found = std::optional<Release>(release(offered, "Faster grain"));
        script->download = std::vector<std::uint8_t>{1, 2, 3};
        start_check(checker, waker);
        while (!checker.is<state::Downloading>()) {
            // A true result would mean "up to date", which is wrong while a newer release is on
            // offer.
            ASSERT_FALSE(poll(checker));
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(status_text(checker), "Downloading 0.1.5…");
        let_go.set_value();
        // False is the good outcome here, as finish returns true for an up-to-date answer alone.
        EXPECT_FALSE(finish());
        ASSERT_TRUE(checker.is<state::Ready>());
        const auto& ready = *std::get<state::Ready>(checker.state).update;
        EXPECT_EQ(ready.version, "0.1.5");
        EXPECT_EQ(ready.installer, (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(ready.notes, "Faster grain");
        // The installer gets an hour, while the client itself is made with the 60 s that suit a
        // small feed.
        EXPECT_EQ(script->download_timeout, 3600s);
        EXPECT_EQ(status_text(checker), "0.1.5 is ready: restart to update");
        // Drops the first round's update, so that the second starts from an idle checker.
        checker.state = state::Idle{};
    }
}

// The cases break the check at different points: the address, the version, the client, the feed,
// the download and the thread. The status line is the same for all of them, and the particular
// reason is found in failure_text alone.
TEST_F(UpdateChecker_, FailuresKeepTheirReasonForTheHoverText) {
    struct Case {
        const char* name;
        // Gets the checker as well as the script, since some failures lie in the setup and others
        // in the client's answers.
        std::function<void(UpdateChecker&, Script&)> arrange;
        std::string reason;
    } cases[] = {
        {"feed",
         [](UpdateChecker&, Script& s) { s.found = std::unexpected(std::string("no feed")); },
         "no feed"},
        {"download",
         [](UpdateChecker&, Script& s) {
             s.found = std::optional<Release>(release("0.1.5"));
             s.download = std::unexpected(std::string("the signature does not match the download"));
         },
         "the signature does not match the download"},
        {"address",
         [](UpdateChecker& c, Script&) { c.setup.feed_url = "http://updates.example/latest.json"; },
         "bad address"},
        {"no address", [](UpdateChecker& c, Script&) { c.setup.feed_url = ""; }, "bad address"},
        {"version", [](UpdateChecker& c, Script&) { c.setup.current_version = "0.1"; },
         "this version has no number"},
        {"client",
         [](UpdateChecker& c, Script&) {
             c.setup.make_client =
                 [](const Version&, const ClientConfig&,
                    std::chrono::seconds) -> std::expected<std::unique_ptr<Client>, std::string> {
                 return std::unexpected(std::string("no network library"));
             };
         },
         "no network library"},
        // The thread ends without its last word.
        {"thread lost",
         [](UpdateChecker&, Script& s) {
             s.found = std::optional<Release>(release("0.1.5"));
             s.throw_in_download = true;
         },
         "the check stopped unexpectedly"},
    };
    for (const auto& c : cases) {
        // A new Rig per case keeps one case's changed setup or final state out of the next.
        Rig fresh;
        c.arrange(fresh.checker, *fresh.script);
        start_check(fresh.checker, fresh.waker);
        EXPECT_FALSE(fresh.finish()) << c.name;
        EXPECT_EQ(failure_text(fresh.checker), c.reason) << c.name;
        EXPECT_EQ(status_text(fresh.checker), "Couldn't check for updates. Try again later.");
    }
}

TEST_F(UpdateChecker_, CheckNowWhileACheckRunsDoesNothing) {
    std::promise<void> let_go;
    // With the download held, the first check can't have finished when the second start_check
    // comes, so the second call surely meets a running one.
    script->download_may_end = let_go.get_future().share();
    script->found = std::optional<Release>(release("0.1.5"));
    start_check(checker, waker);
    start_check(checker, waker);
    let_go.set_value();
    finish();
    EXPECT_EQ(script->made, 1);
    // Once it has ended, Check now starts again, dropping the Ready update.
    ASSERT_TRUE(checker.is<state::Ready>());
    // The new answer has no release, so the restarted check ends up to date instead of Ready
    // again.
    script->found = std::optional<Release>{};
    start_check(checker, waker);
    EXPECT_TRUE(checker.is<state::Checking>());
    EXPECT_TRUE(finish());
    EXPECT_EQ(script->made, 2);
}

TEST(UpdateStatus, TextsByState) {
    // A checker that has done nothing yet is idle and shows the running version. A failure text
    // exists in the Failed state alone, hence the nullopt while downloading.
    UpdateChecker c;
    EXPECT_EQ(status_text(c), "Version 0.1.4");
    c.state = state::Downloading{"0.2.0"};
    EXPECT_EQ(status_text(c), "Downloading 0.2.0…");
    EXPECT_EQ(failure_text(c), std::nullopt);
}

// The daily check against a fake clock.
TEST(UpdateAutomaticCheck, RunsOnceADayOrWhenTheVariableIsSet) {
    constexpr std::uint64_t LAST = 1'700'000'000;
    struct Case {
        const char* name;
        bool no_checks;
        // No value stands for a clock set before 1970, which has no unsigned Unix time. An earlier
        // clock needs care too: LAST - 100,000 minus LAST would wrap round to a huge unsigned
        // number and look like far more than a day, yet no check may be due.
        std::optional<std::uint64_t> now;
        // The variable overrides the wait but not the user's choice: at LAST + 1 a check is due
        // with it, and not due once checks are off.
        bool variable;
        bool due;
    } cases[] = {
        {"86,399 s later", false, LAST + 86'399, false, false},
        {"86,400 s later", false, LAST + 86'400, false, true},
        {"clock turned back", false, LAST - 100'000, false, false},
        {"clock before 1970", false, std::nullopt, false, false},
        {"variable set", false, LAST + 1, true, true},
        {"variable set, checks off", true, LAST + 1, true, false},
        {"a day, checks off", true, LAST + 86'400, false, false},
    };
    for (const auto& c : cases) {
        UpdateChecker checker;
        EXPECT_EQ(check_due(checker, c.no_checks, LAST, c.now, c.variable), c.due) << c.name;
    }
    // Only an idle checker starts one: at most one automatic check a session.
    UpdateChecker failed;
    // Everything else speaks for a check here, with the variable set and the last one at 0, so the
    // state alone must hold it back.
    failed.state = state::Failed{"x"};
    EXPECT_FALSE(check_due(failed, false, 0, LAST, true));
    // Never checked: last_update_check 0 is long ago.
    EXPECT_TRUE(check_due(UpdateChecker{}, false, 0, LAST, false));
}

// Since a failed or Ready result leaves the old time in place, a later session finds the check due
// again; an up-to-date answer puts it off for a day.
TEST_F(UpdateChecker_, OnlyAnUpToDateAnswerMovesTheLastCheck) {
    constexpr std::uint64_t NOW = 1'800'000'000;
    struct Case {
        const char* name;
        std::expected<std::optional<Release>, std::string> found;
        std::uint64_t last_after;
    } cases[] = {
        {"up to date", std::optional<Release>{}, NOW},
        {"failed", std::unexpected(std::string("no")), 5},
        {"ready", std::optional<Release>(release("0.1.5")), 5},
    };
    for (const auto& c : cases) {
        Rig fresh;
        fresh.script->found = c.found;
        // Five seconds after 1970 is far more than a day before NOW, so the first call starts a
        // check. The odd value also shows whether it was overwritten.
        std::uint64_t last = 5;
        automatic_check(fresh.checker, false, last, NOW, false, fresh.waker);
        EXPECT_TRUE(fresh.checker.running()) << c.name;
        for (int i = 0; i < 2000 && fresh.checker.running(); ++i) {
            // The same call is repeated as frames would do it: while a check runs, it polls and,
            // on an up-to-date answer, stores NOW in last.
            automatic_check(fresh.checker, false, last, NOW, false, fresh.waker);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(last, c.last_after) << c.name;
        // The ended check is not started again in this session.
        automatic_check(fresh.checker, false, last, NOW + 10 * 86'400, true, fresh.waker);
        // Ten days have passed and the variable is set, but the checker is no longer idle, so no
        // second client is made.
        EXPECT_FALSE(fresh.checker.running()) << c.name;
        EXPECT_EQ(fresh.script->made, 1) << c.name;
    }
}

TEST_F(UpdateChecker_, TheRelaunchIsTheProgramsOwnFile) {
    ReadyUpdate ready;
    ready.version = "0.1.5";
    ready.release = release("0.1.5");
    // A failing install returns its text and starts nothing.
    bool started = false;
    // The install goes through a client from setup.make_client, so it gets the script's default
    // answer, the error "not here", before the relaunch callback could be reached.
    const auto failed =
        install_and_restart(ready, checker.setup, [&](const std::filesystem::path&) {
            started = true;
            return std::expected<void, std::string>{};
        });
    EXPECT_EQ(failed.error(), "not here");
    EXPECT_FALSE(started);
    // A succeeding one starts this very program again.
    script->install = {};
    std::filesystem::path relaunched;
    EXPECT_TRUE(install_and_restart(ready, checker.setup, [&](const std::filesystem::path& p) {
                    relaunched = p;
                    return std::expected<void, std::string>{};
                }).has_value());
    // On Linux this link names the executable of the running process, here the test program
    // itself.
    EXPECT_EQ(relaunched, std::filesystem::read_symlink("/proc/self/exe"));
    // The install has succeeded by now and only the start fails, so the text has to say that the
    // update is in place.
    const auto unstartable =
        install_and_restart(ready, checker.setup, [](const std::filesystem::path&) {
            return std::expected<void, std::string>(std::unexpected(std::string("No such file")));
        });
    EXPECT_EQ(unstartable.error(), "updated, but couldn't start it again: No such file");
}

}  // namespace
}  // namespace orvan::update
