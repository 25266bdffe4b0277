#pragma once
// The update client: what the update check asks of the network and of the
// system. `make_client` gives the real one (libcurl over HTTPS, minisign
// checks with libsodium); the tests give fakes through a `ClientMaker`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/version.h"

namespace orvan::update {

// How an installer runs (Windows installers only).
enum class InstallMode : std::uint8_t { passive, basic_ui, quiet };
struct InstallerOptions {
    std::vector<std::string> arguments;
    InstallMode mode = InstallMode::passive;
};

struct ClientConfig {
    std::vector<std::string> endpoints;  // feed addresses, tried in order
    std::string public_key;              // minisign key, as the build holds it
    InstallerOptions installer;
    // Certificate authorities to trust in place of the system's (a test's
    // own); never taken from the feed.
    std::optional<std::filesystem::path> ca_file;
    // Size caps of a feed and of an installer held in memory.
    std::size_t feed_limit = 1 << 20;
    std::size_t installer_limit = std::size_t{512} << 20;
    // Once set, a transfer under way ends (the program is closing).
    std::shared_ptr<const std::atomic<bool>> stop;
};

// One release the feed names, as far as the client needs it to download and
// install.
struct Release {
    std::string version;  // as the feed writes it
    std::string url;
    std::string signature;
    std::string format;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::chrono::seconds timeout{3600};
    std::vector<std::pair<std::string, std::string>> headers;
};

class Client {
  public:
    virtual ~Client() = default;
    // The feed's release when it is newer than the running version.
    virtual std::expected<std::optional<Release>, std::string> check() = 0;
    // The installer, only once its signature holds for the public key and
    // the version it was signed as is the release's.
    virtual std::expected<std::vector<std::uint8_t>, std::string> download(
        const Release& release) = 0;
    // Installs the verified installer; on success the program ends (or the
    // caller relaunches it).
    virtual std::expected<void, std::string> install(const Release& release,
                                                     std::span<const std::uint8_t> installer) = 0;
};

using ClientMaker = std::function<std::expected<std::unique_ptr<Client>, std::string>(
    const Version& current, const ClientConfig& config, std::chrono::seconds timeout)>;

// The real client.
std::expected<std::unique_ptr<Client>, std::string> make_client(const Version& current,
                                                                const ClientConfig& config,
                                                                std::chrono::seconds timeout);

// The feed's key of this program's target: the system, a hyphen and the
// architecture ("linux-x86_64").
std::string_view target_key();

// Whether a download signed with this trusted comment may be installed as
// the feed's release: the version the signature names must be the feed's
// (the feed itself is not signed, so an older signed installer could be
// offered as new) and newer than the running one.
std::expected<void, std::string> accept_signed_version(std::string_view trusted_comment,
                                                       std::string_view feed_version,
                                                       const Version& current);

// A feed's text read for the target: the release it names (with its
// version as written), or why it cannot be read.
std::expected<Release, std::string> read_feed(std::string_view json, std::string_view target);

}  // namespace orvan::update
