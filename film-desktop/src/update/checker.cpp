/*
 * Runs one update check at a time on a worker thread and carries its results to the GUI through a
 * channel. Starting a check hands the thread its own copies of the key and setup, so the thread
 * never writes the checker's state; polling turns its messages into that state. An engaged
 * receiver marks a check as running and is dropped when the final message or a closed channel is
 * seen. The frame's automatic check polls first and then decides whether to start. A check that
 * finds a release ends with the installer held in memory, which a later, separate call installs
 * before relaunching the program.
 */
#include "update/checker.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "update/build_settings.h"
#include "update/installer.h"

// POSIX leaves this declaration to the program; it is passed on so that the relaunched program
// inherits the environment.
extern char** environ;

namespace orvan::update {

const std::string_view FEED_URL = build::FEED_URL;
const std::string_view PUBLIC_KEY = build::PUBLIC_KEY;

namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\v\f");
    // Text of nothing but whitespace ends here; substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r\n\v\f") - first + 1));
}

// An absolute https address.
bool https_address(const std::string& text) {
    CURLU* u = curl_url();
    if (!u) return false;
    // Without flags that guess or default a scheme, curl refuses text that has none, so a bare
    // host name fails here.
    bool ok = curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    // The short circuit keeps a null scheme out of the string_view; curl_free accepts null when an
    // earlier step failed.
    ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         std::string_view(scheme) == "https";
    curl_free(scheme);
    curl_url_cleanup(u);
    return ok;
}

void wake(const platform::WakeHandle& waker) {
    if (waker) waker->wake();
}

void check_thread(channel::Sender<UpdateMessage> sender, std::string key,
                  platform::WakeHandle waker, CheckSetup setup) {
    try {
        UpdateMessage done{UpdateMessage::Done{check(key, sender, waker, setup)}};
        sender.send(std::move(done));
    } catch (...) {
        // Nothing may leave the thread; the GUI sees the channel close
        // without a final message.
    }
    // Closed before the wake, so that the frame it triggers already finds the channel closed if no
    // final message was sent. The one wake serves both the final message and the close.
    sender.reset();
    wake(waker);
}

}  // namespace

void start_check(UpdateChecker& checker, const platform::WakeHandle& waker) {
    if (checker.receiver) return;
    // A key of only spaces or line breaks counts as empty too.
    std::string key = trimmed(checker.setup.public_key);
    if (key.empty()) {
        checker.state = state::Disabled{};
        return;
    }
    auto [sender, receiver] = channel::make<UpdateMessage>();
    // Created on the first check and kept for later ones, so that its stop flag stays the one
    // raised when the checker is destroyed.
    if (!checker.thread) checker.thread = std::make_unique<CheckThread>();
    CheckSetup setup = checker.setup;
    // Set on the copy only; the shared pointer keeps the flag alive for as long as the thread's
    // setup does.
    setup.stop = checker.thread->stop;
    try {
        checker.thread->thread.start([sender = std::move(sender), key = std::move(key), waker,
                                      setup = std::move(setup)]() mutable {
            check_thread(std::move(sender), std::move(key), std::move(waker), std::move(setup));
        });
    } catch (const std::system_error& e) {
        // The receiver is still a local here and goes with this return, so the checker doesn't
        // count as running and a later call may try again.
        checker.state = state::Failed{fmt::format("the check could not start: {}", e.what())};
        return;
    }
    checker.state = state::Checking{};
    checker.receiver = std::move(receiver);
}

bool poll(UpdateChecker& checker) {
    if (!checker.receiver) return false;
    // Loops so that a progress message and the final one, both waiting, are handled in the same
    // frame.
    for (;;) {
        UpdateMessage m;
        switch (checker.receiver->try_receive(m)) {
            case channel::Got::empty:
                return false;
            case channel::Got::closed:
                // Reached when the check threw before it could send its final state.
                checker.state = state::Failed{"the check stopped unexpectedly"};
                checker.receiver.reset();
                return false;
            case channel::Got::value:
                break;
        }
        if (auto* p = std::get_if<UpdateMessage::Progress>(&m.message)) {
            checker.state = state::Downloading{std::move(p->version)};
            continue;
        }
        checker.state = std::move(std::get<UpdateMessage::Done>(m.message).state);
        // Frees the checker for another check; until then start_check returns at once.
        checker.receiver.reset();
        return checker.is<state::UpToDate>();
    }
}

UpdateState check(const std::string& key, const channel::Sender<UpdateMessage>& sender,
                  const platform::WakeHandle& waker, const CheckSetup& setup) {
    // The cheap tests come first, so a bad version or address fails before a client is made.
    const auto current = parse_version(setup.current_version);
    if (!current) return state::Failed{"this version has no number"};
    if (!https_address(setup.feed_url)) return state::Failed{"bad address"};
    ClientConfig config;
    config.endpoints = {setup.feed_url};
    config.public_key = key;
    config.installer = InstallerOptions{{}, InstallMode::passive};
    config.ca_file = setup.ca_file;
    config.stop = setup.stop;
    auto client = setup.make_client(*current, config, setup.check_timeout);
    if (!client) return state::Failed{client.error()};
    auto found = (*client)->check();
    if (!found) return state::Failed{found.error()};
    // Two layers: the outer one holds an error, the inner one is empty when there is nothing
    // newer.
    if (!*found) return state::UpToDate{};
    Release release = std::move(**found);
    std::string version(without_v(release.version));
    // Sent before the download starts, so the menu can name the version while the transfer runs;
    // the wake gets a frame to show it.
    sender.send(UpdateMessage{UpdateMessage::Progress{version}});
    wake(waker);
    // The download gets its own limit, by default an hour against the minute given to the feed
    // request.
    release.timeout = setup.download_timeout;
    auto bytes = (*client)->download(release);
    if (!bytes) return state::Failed{bytes.error()};
    auto ready = std::make_unique<ReadyUpdate>();
    ready->version = std::move(version);
    // Copied before the release is moved on the next line, which would leave the notes moved from.
    ready->notes = release.notes;
    ready->release = std::move(release);
    ready->installer = std::move(*bytes);
    return state::Ready{std::move(ready)};
}

std::string status_text(const UpdateChecker& checker) {
    // One overload for each state: a new state without one here doesn't compile.
    struct Text {
        std::string operator()(const state::Idle&) const {
            return fmt::format("Version {}", CURRENT_VERSION);
        }
        std::string operator()(const state::Checking&) const { return "Checking for updates…"; }
        std::string operator()(const state::Downloading& d) const {
            return fmt::format("Downloading {}…", d.version);
        }
        std::string operator()(const state::Ready& r) const {
            return fmt::format("{} is ready: restart to update", r.update ? r.update->version : "");
        }
        std::string operator()(const state::UpToDate&) const {
            return fmt::format("Up to date ({})", CURRENT_VERSION);
        }
        std::string operator()(const state::Failed&) const {
            // Kept general for the menu; the reason itself comes from failure_text.
            return "Couldn't check for updates. Try again later.";
        }
        std::string operator()(const state::Disabled&) const {
            return "This build doesn't update itself";
        }
    };
    return std::visit(Text{}, checker.state);
}

std::optional<std::string> failure_text(const UpdateChecker& checker) {
    if (const auto* f = std::get_if<state::Failed>(&checker.state)) return f->reason;
    return std::nullopt;
}

bool check_due(const UpdateChecker& checker, bool no_update_checks, std::uint64_t last_check,
               std::optional<std::uint64_t> now, bool variable_set) {
    // Nothing here sets the state back to Idle, so a check that has started, failed or been
    // disabled rules out another automatic one for this checker. Switching checks off wins even
    // over the variable.
    if (no_update_checks || !checker.is<state::Idle>()) return false;
    if (variable_set) return true;
    if (!now) return false;
    // The subtraction is unsigned and would wrap to a huge value if the clock had been set back.
    // With a last check at 1,000, a check is due from 87,400 on, not at 87,399.
    const std::uint64_t elapsed = *now >= last_check ? *now - last_check : 0;
    return elapsed >= CHECK_INTERVAL;
}

void automatic_check(UpdateChecker& checker, bool no_update_checks, std::uint64_t& last_check,
                     std::optional<std::uint64_t> now, bool variable_set,
                     const platform::WakeHandle& waker) {
    // Only an up-to-date answer is recorded, so after a failure or a found update the old time
    // stands and the next session may check again. Without a usable clock 0 is stored.
    if (poll(checker)) last_check = now.value_or(0);
    if (check_due(checker, no_update_checks, last_check, now, variable_set))
        start_check(checker, waker);
}

std::optional<std::uint64_t> unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Tested before the cast, which would turn a negative count into a huge unsigned one.
    if (since.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

bool update_variable_set() { return std::getenv(UPDATE_URL_VARIABLE) != nullptr; }

std::expected<void, std::string> relaunch_and_exit(const std::filesystem::path& program) {
    pid_t pid = 0;
    const std::string file = program.string();
    // Only the program's path is passed; arguments given to this run are not repeated.
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    // posix_spawn returns the error number itself, so the text is made from rc and not from errno.
    if (const int rc = ::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, environ); rc != 0)
        return std::unexpected(std::string(std::strerror(rc)));
    // Reached only once the new process exists; a failed spawn returns above and this program
    // keeps running.
    std::exit(0);
}

std::expected<void, std::string> install_and_restart(const ReadyUpdate& ready,
                                                     const CheckSetup& setup,
                                                     const Relaunch& relaunch) {
    const auto current = parse_version(setup.current_version);
    if (!current) return std::unexpected("this version has no number");
    ClientConfig config;
    config.endpoints = {setup.feed_url};
    // Trimmed again because the setup still holds the raw text; start_check gave its trimmed copy
    // to the thread alone.
    config.public_key = trimmed(setup.public_key);
    config.ca_file = setup.ca_file;
    auto client = setup.make_client(*current, config, setup.check_timeout);
    if (!client) return std::unexpected(client.error());
    if (auto installed = (*client)->install(ready.release, ready.installer); !installed)
        return installed;
    // The program starts again from its own file, whatever the feed said.
    const auto self = relaunch_path();
    // From here on the installation has succeeded, so the failure texts say "updated" to set them
    // apart from a failed install, whose error is returned as it is.
    if (!self)
        return std::unexpected(
            fmt::format("updated, but couldn't start it again: {}", self.error()));
    if (auto started = relaunch(*self); !started)
        return std::unexpected(
            fmt::format("updated, but couldn't start it again: {}", started.error()));
    return {};
}

}  // namespace orvan::update
