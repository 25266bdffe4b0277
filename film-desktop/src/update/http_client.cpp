// The real update client: the feed and the installer over HTTPS with
// libcurl (https only, redirects too, the peer's certificate checked, a
// time-out and a size cap on every answer), the installer's minisign
// signature checked before its bytes are handed on.

#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "update/client.h"
#include "update/installer.h"
#include "update/minisign.h"

namespace orvan::update {

namespace {

// Every fetch comes through here first, yet the global set-up runs once in the process, even when
// two threads start fetching together.
void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The answer as it grows. `bytes` stays within `limit` because `take` refuses a chunk that would
// pass it, and `over` records that the cap, not some other write failure, ended the transfer.
struct Body {
    std::vector<std::uint8_t> bytes;
    std::size_t limit = 0;
    bool over = false;
};

std::size_t take(char* data, std::size_t size, std::size_t n, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t len = size * n;
    // Comparing with the room left avoids a sum that could overflow, and the subtraction cannot
    // wrap because the held size never passes the limit. With a limit of 1048576 and 1048000 bytes
    // held, a chunk of 576 fits and one of 577 is refused.
    if (len > body->limit - body->bytes.size()) {
        body->over = true;
        return 0;  // ends the transfer with a write error
    }
    body->bytes.insert(body->bytes.end(), data, data + len);
    return len;
}

// libcurl calls this repeatedly during a transfer. The flag may be set from another thread, hence
// the atomic load; the pointer is borrowed, so the config must keep its shared pointer until the
// transfer returns.
int until_stopped(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop->load() ? 1 : 0;  // non-zero aborts the transfer
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string user_agent(const Version& v) {
    return fmt::format("Orvan/{}.{}.{}", v.major, v.minor, v.patch);
}

// Fetches one address into memory for both the feed and the installer. Bytes come back only after
// a complete transfer with a 2xx status; anything else becomes a message naming the address.
std::expected<std::vector<std::uint8_t>, std::string> get(
    const std::string& url, std::string_view accept, std::chrono::seconds timeout,
    std::size_t limit, const std::vector<std::pair<std::string, std::string>>& extra,
    const ClientConfig& config, const Version& current) {
    init_curl();
    std::unique_ptr<CURL, CurlDeleter> c(curl_easy_init());
    if (!c) return std::unexpected("the network library could not start");
    // The append call copies each string, so the formatted temporaries may die at once. The list
    // itself is not copied by the handle and has to live until the transfer is over.
    curl_slist* raw_headers = curl_slist_append(nullptr, fmt::format("Accept: {}", accept).c_str());
    for (const auto& [name, value] : extra)
        raw_headers = curl_slist_append(raw_headers, fmt::format("{}: {}", name, value).c_str());
    std::unique_ptr<curl_slist, CurlDeleter> headers(raw_headers);
    Body body;
    body.limit = limit;
    char error[CURL_ERROR_SIZE] = {};
    const auto ua = user_agent(current);
    // This limit covers the whole transfer, connecting and body included, so it must leave time
    // for a large installer: the default of 3600 s becomes 3600000 ms. Zero would mean no limit to
    // libcurl.
    const long ms = static_cast<long>(std::chrono::milliseconds(timeout).count());
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // The two protocol options are separate: this one governs the first address, the next one
    // governs where redirects may lead. Dropping either would open that step to other protocols.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The peer check covers only the certificate's chain; the value 2 here also requires the
    // certificate to name the host being asked.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (config.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, config.ca_file->c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Turns away an answer whose announced length is too large before its body is read. `take`
    // still has to count, since a server may announce no length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, ua.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, take);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    if (config.stop) {
        // Progress reports are off by default, and without this line the stop callback would never
        // be called.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, until_stopped);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, config.stop.get());
    }
    const CURLcode rc = curl_easy_perform(h);
    // Tested first because a refusal by `take` reaches `rc` as a plain write error, which would
    // hide the real reason. A stopped transfer has no branch of its own and ends in the general
    // message below.
    if (body.over || rc == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(fmt::format("the answer from {} is over {} bytes", url, limit));
    if (rc == CURLE_UNSUPPORTED_PROTOCOL)
        return std::unexpected(fmt::format("refused to leave https for {}", url));
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return std::unexpected(fmt::format("{} did not answer within {} s", url, timeout.count()));
    if (rc != CURLE_OK)
        return std::unexpected(
            fmt::format("could not fetch {}: {}", url, error[0] ? error : curl_easy_strerror(rc)));
    long status = 0;
    // libcurl counts a 404 page as a successful transfer, so the status needs its own check. After
    // redirects it is the last answer's status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return std::unexpected(fmt::format("{} answered with status {}", url, status));
    // `bytes` is a member, not a local variable, so without the explicit move a whole installer
    // would be copied.
    return std::move(body.bytes);
}

// Holds its own copies of the version and settings, so the caller's may go away; the stop flag
// stays shared. Nothing is remembered between calls: the caller carries the release from `check`
// to `download`, and the bytes from there to `install`.
class HttpClient final : public Client {
  public:
    HttpClient(Version current, ClientConfig config, std::chrono::seconds timeout)
        : current_(std::move(current)), config_(std::move(config)), timeout_(timeout) {}

    std::expected<std::optional<Release>, std::string> check() override {
        std::string failure = "the update feed has no address";
        for (const auto& endpoint : config_.endpoints) {
            auto body = get(endpoint, "application/json", timeout_, config_.feed_limit, {}, config_,
                            current_);
            // Only a failed fetch moves on to the next address. A feed that arrives but cannot be
            // read ends the check at once, and if every fetch fails the last error is the one
            // returned.
            if (!body) {
                failure = body.error();
                continue;
            }
            const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
            auto release = read_feed(text, target_key());
            if (!release) return std::unexpected(release.error());
            const auto offered = parse_version(without_v(release->version));
            if (!offered)
                return std::unexpected(fmt::format("the update feed's version is not a version: {}",
                                                   release->version));
            // An equal version is no update either: running 1.4.0, a feed naming 1.4.0 gives an
            // empty optional and one naming 1.4.1 gives the release.
            if (*offered <= current_) return std::optional<Release>{};
            return std::optional<Release>(std::move(*release));
        }
        return std::unexpected(failure);
    }

    std::expected<std::vector<std::uint8_t>, std::string> download(
        const Release& release) override {
        // Key and signature are parsed before the fetch, so a damaged one fails without
        // downloading the installer.
        const auto key = minisign::parse_public_key(config_.public_key);
        if (!key) return std::unexpected(key.error());
        const auto signature = minisign::parse_signature(release.signature);
        if (!signature) return std::unexpected(signature.error());
        auto bytes = get(release.url, "application/octet-stream", release.timeout,
                         config_.installer_limit, release.headers, config_, current_);
        if (!bytes) return bytes;
        const auto comment = minisign::verify(*key, *signature, *bytes);
        if (!comment) return std::unexpected(comment.error());
        // The comment can be relied on only after `verify` has accepted it. That step proves who
        // signed the bytes; this one ties them to the offered version.
        if (auto accepted = accept_signed_version(*comment, release.version, current_); !accepted)
            return std::unexpected(accepted.error());
        return bytes;
    }

    // Does not check the signature again, so `installer` must be what `download` returned. Every
    // path gives an error value, the last one carrying the written file's path.
    std::expected<void, std::string> install(const Release& release,
                                             std::span<const std::uint8_t> installer) override {
        const auto ext = installer_extension(release.format);
        if (!ext) return std::unexpected(ext.error());
        const auto folder = updates_folder();
        if (!folder) return std::unexpected("there is no folder to keep the download in");
        // Version "1.4.1" with format "deb" gives "orvan-1.4.1.deb". The version is the feed's
        // text, so the name can still be refused when it is joined to the folder.
        const auto path = write_installer(
            *folder, fmt::format("orvan-{}{}", without_v(release.version), *ext), installer);
        if (!path) return std::unexpected(path.error());
        return std::unexpected(fmt::format(
            "this system installs Orvan through its package manager; the verified download is {}",
            path->string()));
    }

  private:
    Version current_;
    ClientConfig config_;
    std::chrono::seconds timeout_;
};

// A value of another type counts as missing: a feed with the number 2 as its version is reported
// as naming none.
std::optional<std::string> text_field(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::expected<void, std::string> accept_signed_version(std::string_view trusted_comment,
                                                       std::string_view feed_version,
                                                       const Version& current) {
    const auto named = minisign::trusted_version(trusted_comment);
    if (!named) return std::unexpected("the signature does not name the version it signs");
    const auto signed_version = parse_version(*named);
    const auto offered = parse_version(without_v(feed_version));
    // Parsed versions are compared, not their text. A signature for 1.3.0 under a feed offering
    // 1.4.0 fails here even when 1.2.0 is running; a version that does not parse gets the same
    // message.
    if (!signed_version || !offered || *signed_version != *offered)
        return std::unexpected(fmt::format("the download is signed as version {}, not {}", *named,
                                           without_v(feed_version)));
    // `check` applies the same rule to the feed's claim, but `download` takes whatever release it
    // is given, so the signed version is held to it too.
    if (*signed_version <= current)
        return std::unexpected(
            fmt::format("the download is signed as version {}, which is not newer", *named));
    return {};
}

std::string_view target_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

std::expected<Release, std::string> read_feed(std::string_view json, std::string_view target) {
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value and
    // is reported like any other unreadable feed.
    const auto feed = nlohmann::json::parse(json, nullptr, false);
    if (feed.is_discarded() || !feed.is_object())
        return std::unexpected("the update feed is not a JSON object");
    Release r;
    const auto version = text_field(feed, "version");
    if (!version) return std::unexpected("the update feed names no version");
    r.version = *version;
    r.notes = text_field(feed, "notes");
    r.pub_date = text_field(feed, "pub_date");
    // Two layouts are read: the download fields at the top level, or under "platforms" by target.
    // Once "platforms" exists there is no falling back to the top level, while version, notes and
    // date are read from there in both.
    const nlohmann::json* entry = &feed;
    if (const auto platforms = feed.find("platforms"); platforms != feed.end()) {
        const auto it =
            platforms->is_object() ? platforms->find(std::string(target)) : platforms->end();
        if (!platforms->is_object() || it == platforms->end() || !it->is_object())
            return std::unexpected(fmt::format("the update feed has no release for {}", target));
        entry = &*it;
    }
    // The pointer reaches into `feed`, so the fields are copied out before it goes. Time-out and
    // headers are not read from the feed and keep their defaults.
    const auto url = text_field(*entry, "url");
    const auto signature = text_field(*entry, "signature");
    const auto format = text_field(*entry, "format");
    if (!url || !signature || !format)
        return std::unexpected("the update feed's release lacks its url, signature or format");
    r.url = *url;
    r.signature = *signature;
    r.format = *format;
    return r;
}

std::expected<std::unique_ptr<Client>, std::string> make_client(const Version& current,
                                                                const ClientConfig& config,
                                                                std::chrono::seconds timeout) {
    // Only the address list is checked this early; an unusable public key shows up at the first
    // `download`.
    if (config.endpoints.empty()) return std::unexpected("the update feed has no address");
    return std::make_unique<HttpClient>(current, config, timeout);
}

}  // namespace orvan::update
