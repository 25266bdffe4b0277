// The real update client against an HTTPS server of the test's own on
// 127.0.0.1, with a certificate the test makes and trusts.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/services.h"
#include "update/checker.h"
#include "update/client.h"
#include "update/tests/test_signer.h"

// POSIX leaves the declaration of environ to the program; it is passed on so that python3 starts
// with the test's own environment.
extern char** environ;

namespace orvan::update {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::TestKey;

// Owns a Python HTTPS server process and the temporary folder it serves from. A failed step in the
// constructor leaves the port at 0 instead of throwing, so up() reports false and the tests are
// skipped on a machine without openssl or python3.
class Server {
  public:
    Server() {
        // The process id in the name keeps two test runs at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / fmt::format("orvan-update-{}", ::getpid());
        std::filesystem::create_directories(dir_ / "root");
        const auto cert = dir_ / "cert.pem", key = dir_ / "key.pem";
        const std::string make_cert = fmt::format(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '{}' -out '{}' "
            ">/dev/null 2>&1",
            key.string(), cert.string());
        if (std::system(make_cert.c_str()) != 0) return;
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe, through which it reports the port it got.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script =
            ORVAN_SOURCE_DIR "/film-desktop/src/update/tests/https_server.py";
        // Named strings, because argv holds bare pointers into them that must stay valid until the
        // spawn call returns.
        const std::string c = cert.string(), k = key.string(), r = (dir_ / "root").string();
        const char* argv[] = {"python3", script.c_str(), c.c_str(), k.c_str(), r.c_str(), nullptr};
        // posix_spawnp returns the error number itself, so any value but 0 is a failure.
        const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr,
                                      const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            // The pid's content is unspecified after a failed spawn, and the destructor must not
            // signal a process that isn't ours.
            pid_ = 0;
            ::close(out[0]);
            return;
        }
        // Reading blocks until the server prints its port. The parent has closed its own write end
        // above, so a server that dies early gives end of file and port 0 instead of an endless
        // wait. Closing the FILE also closes the descriptor.
        FILE* f = ::fdopen(out[0], "r");
        if (f && std::fscanf(f, "%d", &port_) != 1) port_ = 0;
        if (f) std::fclose(f);
        ca_ = cert;
    }
    ~Server() {
        // A pid of 0 would make kill signal the whole process group, the test included. Waiting
        // reaps the child and makes sure it is gone before its folder is removed.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // The error code form doesn't throw for file system errors, which matters in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool up() const { return port_ > 0; }
    std::string url(std::string_view path) const {
        return fmt::format("https://127.0.0.1:{}/{}", port_, path);
    }
    void put(std::string_view name, std::string_view content) const {
        // The temporary stream closes at the end of the statement, so the content is on file
        // before a later request asks for it.
        std::ofstream(dir_ / "root" / name, std::ios::binary) << content;
    }
    const std::filesystem::path& ca() const { return ca_; }

  private:
    std::filesystem::path dir_, ca_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// One server and one key serve the whole suite, since making a certificate and starting Python for
// each test would be slow. Tests share the served folder, so each publishes the feed it needs.
class UpdateHttp : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new Server();
        key = new TestKey(TestKey::make());
    }
    static void TearDownTestSuite() {
        delete server;
        delete key;
    }
    void SetUp() override {
        if (!server->up()) GTEST_SKIP() << "the test's HTTPS server did not start";
    }

    // A feed offering `version`, its installer signed as `signed_as`.
    void publish(std::string_view version, std::string_view signed_as,
                 std::string_view installer = "the new version's package") {
        server->put("orvan.deb", installer);
        // The signature covers this fixed text and not the installer argument: passing another
        // installer publishes a tampered one. The trusted comment carries signed_as, which may
        // differ from the feed's version.
        const std::string signature =
            key->sign(bytes_of("the new version's package"),
                      fmt::format("timestamp:1700000000\tversion:{}", signed_as));
        // Doubled braces are fmt's escape for single ones in the JSON. The first platform entry is
        // for the machine running the test; the Windows one holds dummy values and shows that
        // other platforms' entries do no harm.
        const std::string feed = fmt::format(
            R"({{"version": "{}", "notes": "Better skies", "platforms": {{"{}": {{"url": "{}", )"
            R"("signature": "{}", "format": "deb"}}, "windows-x86_64": {{"url": "x", )"
            R"("signature": "y", "format": "nsis"}}}}}})",
            version, target_key(), server->url("orvan.deb"), testing::base64(signature));
        server->put("latest.json", feed);
    }

    ClientConfig config(std::string endpoint) const {
        ClientConfig c;
        c.endpoints = {std::move(endpoint)};
        c.public_key = key->public_base64();
        // Without this file the client has no reason to trust the test's own certificate.
        c.ca_file = server->ca();
        return c;
    }
    std::unique_ptr<Client> client(const ClientConfig& c,
                                   std::chrono::seconds timeout = 10s) const {
        // 0.1.4 plays the running version that the feed's version is compared with.
        return *make_client(*parse_version("0.1.4"), c, timeout);
    }

    static Server* server;
    static TestKey* key;
};
Server* UpdateHttp::server = nullptr;
TestKey* UpdateHttp::key = nullptr;

TEST_F(UpdateHttp, AGoodFeedGivesItsVerifiedInstaller) {
    publish("v0.1.5", "0.1.5");
    auto c = client(config(server->url("latest.json")));
    auto found = c->check();
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    // check hands the version back as the feed wrote it, "v" included, and the download below
    // still accepts a signature made for 0.1.5.
    EXPECT_EQ((*found)->version, "v0.1.5");
    EXPECT_EQ((*found)->format, "deb");
    EXPECT_EQ((*found)->notes, "Better skies");
    auto bytes = c->download(**found);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "the new version's package");
}

// An equal or older version is a success with no release inside, not an error.
TEST_F(UpdateHttp, TheFeedsOwnVersionOrAnOlderOneIsNothingNewer) {
    for (const char* v : {"0.1.4", "0.0.9"}) {
        publish(v, v);
        auto found = client(config(server->url("latest.json")))->check();
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_FALSE(found->has_value()) << v;
    }
}

TEST_F(UpdateHttp, RefusesWhatItMustNotTrust) {
    struct Case {
        const char* name;
        std::string endpoint;
        std::function<void(ClientConfig&)> change;
        // A part is enough, as some of the full texts contain the server's address with its
        // changing port.
        std::string error_part;
    } cases[] = {
        {"a redirect to plain HTTP", server->url("redirect-http"), {}, "refused to leave https"},
        {"a plain HTTP feed",
         fmt::format("http://127.0.0.1:1/latest.json"),
         {},
         "refused to leave https"},
        {"a feed over the cap", server->url("big"), {}, "is over 1048576 bytes"},
        {"a chunked feed over the cap", server->url("big-chunked"), {}, "is over 1048576 bytes"},
        {"a server that is not trusted", server->url("latest.json"),
         [](ClientConfig& c) { c.ca_file.reset(); }, "could not fetch"},
        {"a missing feed", server->url("missing"), {}, "answered with status 404"},
    };
    // The feed is a good one, so the untrusted-server case fails for its certificate and not for
    // the feed's content.
    publish("0.1.5", "0.1.5");
    for (const auto& c : cases) {
        auto cfg = config(c.endpoint);
        // An empty std::function tests as false; calling it would throw.
        if (c.change) c.change(cfg);
        auto found = client(cfg)->check();
        ASSERT_FALSE(found.has_value()) << c.name;
        EXPECT_NE(found.error().find(c.error_part), std::string::npos)
            << c.name << ": " << found.error();
    }
    // A redirect that stays on https is followed.
    auto followed = client(config(server->url("redirect-https")))->check();
    ASSERT_TRUE(followed.has_value()) << followed.error();
    EXPECT_TRUE(followed->has_value());
}

TEST_F(UpdateHttp, AStalledServerTimesOut) {
    const auto started = std::chrono::steady_clock::now();
    // The 1 s given here also appears in the message. The 20 s bound below is loose so that a slow
    // machine doesn't fail the test.
    auto found = client(config(server->url("stall")), 1s)->check();
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), fmt::format("{} did not answer within 1 s", server->url("stall")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

// The feed must be accepted in each case, so that the refusal comes from the download.
TEST_F(UpdateHttp, DownloadsAreCheckedBeforeTheyAreKept) {
    struct Case {
        const char* name;
        // The tampered text differs from the signed one in its last letter and keeps its length,
        // so a comparison of sizes would miss it.
        std::string feed_version, signed_as, served;
        // 512 shifted left by 20 is 536,870,912 bytes. The last case lowers the limit to 8, and
        // the 25-byte package goes over it.
        std::size_t limit = std::size_t{512} << 20;
        std::string error;
    } cases[] = {
        {"tampered installer", "0.1.5", "0.1.5", "the new version's packagf",
         std::size_t{512} << 20, "the signature does not match the download"},
        // The feed is not signed: an old signed installer offered as new.
        {"downgrade", "0.1.5", "0.1.3", "the new version's package", std::size_t{512} << 20,
         "the download is signed as version 0.1.3, not 0.1.5"},
        {"installer over the cap", "0.1.5", "0.1.5", "the new version's package", 8,
         "is over 8 bytes"},
    };
    for (const auto& c : cases) {
        publish(c.feed_version, c.signed_as, c.served);
        auto cfg = config(server->url("latest.json"));
        cfg.installer_limit = c.limit;
        auto cl = client(cfg);
        auto found = cl->check();
        ASSERT_TRUE(found.has_value() && found->has_value()) << c.name;
        auto bytes = cl->download(**found);
        ASSERT_FALSE(bytes.has_value()) << c.name;
        EXPECT_NE(bytes.error().find(c.error), std::string::npos)
            << c.name << ": " << bytes.error();
    }
}

// The whole check on its thread, through the real client, ends Ready; the
// install step on this system keeps the verified package in a private
// folder and says so.
TEST_F(UpdateHttp, TheCheckEndsReadyAndTheInstallKeepsThePackage) {
    publish("0.1.5", "0.1.5");
    UpdateChecker checker;
    checker.setup.feed_url = server->url("latest.json");
    checker.setup.public_key = key->public_base64();
    checker.setup.ca_file = server->ca();
    start_check(checker, std::make_shared<platform::CountingWaker>());
    // At least 10 s of polling are allowed, as this check does real network work on its own
    // thread.
    for (int i = 0; i < 10000 && checker.running(); ++i) {
        poll(checker);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(checker.is<state::Ready>()) << failure_text(checker).value_or("");
    const auto& ready = *std::get<state::Ready>(checker.state).update;
    EXPECT_EQ(ready.version, "0.1.5");

    // The cache is moved to a temporary folder of this process, so the test doesn't write into the
    // user's real one.
    const auto cache =
        std::filesystem::temp_directory_path() / fmt::format("orvan-cache-{}", ::getpid());
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    bool relaunched = false;
    const auto installed =
        install_and_restart(ready, checker.setup, [&](const std::filesystem::path&) {
            relaunched = true;
            return std::expected<void, std::string>{};
        });
    // The error is the expected result: the package is kept for the user to install, so there is
    // no new program to start.
    ASSERT_FALSE(installed.has_value());
    const auto kept = cache / "Orvan" / "updates" / "orvan-0.1.5.deb";
    EXPECT_EQ(installed.error(),
              fmt::format("this system installs Orvan through its package manager; the verified "
                          "download is {}",
                          kept.string()));
    EXPECT_FALSE(relaunched);
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the new version's package");
    // Masking with perms::all leaves out the set-id and sticky bits, and what remains must be
    // 0700.
    EXPECT_EQ(
        std::filesystem::status(kept.parent_path()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    ::unsetenv("XDG_CACHE_HOME");
    std::filesystem::remove_all(cache);
}

}  // namespace
}  // namespace orvan::update
