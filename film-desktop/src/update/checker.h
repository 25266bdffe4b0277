#pragma once
// The update check: at most once a day (unless switched off) a thread of
// its own asks the release feed whether a newer version exists, downloads
// its installer and keeps it only once its minisign signature holds for the
// build's public key; the GUI drains the thread's channel once a frame and
// offers the restart. A build without a public key never checks and never
// touches the network.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/channel.h"
#include "platform/frame.h"
#include "platform/workers.h"
#include "update/client.h"

namespace orvan::update {

inline constexpr std::string_view CURRENT_VERSION = "0.1.4";
// The build's settings (see build_settings.h.in).
extern const std::string_view FEED_URL;
extern const std::string_view PUBLIC_KEY;
inline constexpr std::chrono::seconds CHECK_TIMEOUT{60};
inline constexpr std::chrono::seconds DOWNLOAD_TIMEOUT{3600};
inline constexpr std::uint64_t CHECK_INTERVAL = 86'400;
// Present (whatever its value): check at start, whenever the last check was.
inline constexpr const char* UPDATE_URL_VARIABLE = "ORVAN_UPDATE_URL";

// A downloaded, verified installer waiting for the restart.
struct ReadyUpdate {
    std::string version;  // without leading "v"s
    Release release;
    std::vector<std::uint8_t> installer;
    std::optional<std::string> notes;
};

namespace state {
struct Idle {};
struct Checking {};
struct Downloading {
    std::string version;
};
struct Ready {
    std::unique_ptr<ReadyUpdate> update;
};
struct UpToDate {};
struct Failed {
    std::string reason;
};
struct Disabled {};
}  // namespace state

using UpdateState = std::variant<state::Idle, state::Checking, state::Downloading, state::Ready,
                                 state::UpToDate, state::Failed, state::Disabled>;

struct UpdateMessage {
    struct Progress {
        std::string version;
    };
    struct Done {
        UpdateState state;
    };
    std::variant<Progress, Done> message;
};

// What a check is given: the feed, the key and the client. The tests put
// their own feed, key and client here; the program keeps the build's.
struct CheckSetup {
    std::string feed_url{FEED_URL};
    std::string public_key{PUBLIC_KEY};
    std::string current_version{CURRENT_VERSION};
    ClientMaker make_client = update::make_client;
    std::optional<std::filesystem::path> ca_file;
    std::chrono::seconds check_timeout = CHECK_TIMEOUT;
    std::chrono::seconds download_timeout = DOWNLOAD_TIMEOUT;
    // Set when the checker goes: the check's transfers end early.
    std::shared_ptr<const std::atomic<bool>> stop;
};

// The check's thread: asked to stop and joined when the checker goes.
struct CheckThread {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    platform::Workers thread;
    CheckThread() = default;
    CheckThread(const CheckThread&) = delete;
    CheckThread& operator=(const CheckThread&) = delete;
    ~CheckThread() {
        stop->store(true);
        thread.join_all();
    }
};

struct UpdateChecker {
    std::optional<channel::Receiver<UpdateMessage>> receiver;  // while a check runs
    UpdateState state;
    CheckSetup setup;
    std::unique_ptr<CheckThread> thread;  // last: joined before the receiver goes

    bool running() const { return receiver.has_value(); }
    template <class S>
    bool is() const {
        return std::holds_alternative<S>(state);
    }
};

// Starts one check unless one runs; an empty key gives Disabled and no
// thread.
void start_check(UpdateChecker& checker, const platform::WakeHandle& waker);
// Drains the channel without waiting; true exactly when a check has just
// ended up to date.
bool poll(UpdateChecker& checker);
// The body of one check, on the check thread.
UpdateState check(const std::string& key, const channel::Sender<UpdateMessage>& sender,
                  const platform::WakeHandle& waker, const CheckSetup& setup);

// The main menu's line, and the reason of a failure for its hover text.
std::string status_text(const UpdateChecker& checker);
std::optional<std::string> failure_text(const UpdateChecker& checker);

// Whether a frame's automatic check starts one now: checks on, nothing run
// yet this session, and the variable set or a day gone since `last_check`
// (a clock before 1970, `now` none, never starts one; a clock before
// `last_check` counts as no time gone).
bool check_due(const UpdateChecker& checker, bool no_update_checks, std::uint64_t last_check,
               std::optional<std::uint64_t> now, bool variable_set);
// A frame's automatic check (desktop only): polls, records the time of an
// up-to-date answer in `last_check`, and starts a check when it is due.
void automatic_check(UpdateChecker& checker, bool no_update_checks, std::uint64_t& last_check,
                     std::optional<std::uint64_t> now, bool variable_set,
                     const platform::WakeHandle& waker);
// Unix seconds now; none before 1970.
std::optional<std::uint64_t> unix_now();
bool update_variable_set();

// Starts the program's own file again and ends this process; the tests
// record instead.
using Relaunch = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;
std::expected<void, std::string> relaunch_and_exit(const std::filesystem::path& program);

// Hands the verified installer to the client. Returns only with a failure
// text (or, with a test's relaunch, after it).
std::expected<void, std::string> install_and_restart(const ReadyUpdate& ready,
                                                     const CheckSetup& setup,
                                                     const Relaunch& relaunch = relaunch_and_exit);

}  // namespace orvan::update
