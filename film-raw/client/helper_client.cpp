#include "helper_client.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "adapter.h"
#include "answer.h"
#include "parallel.h"
#include "request.h"
#include "support/memory_budget.h"
#include "support/os_error.h"

extern char** environ;

namespace orvan::raw_helper {
namespace {

constexpr const char* kStopped = "the RAW decoder stopped unexpectedly";
constexpr const char* kTooLong = "the RAW decoder took too long and was stopped";
constexpr const char* kDamaged = "the RAW decoder gave a damaged answer";

// Rows per work item when the answer's samples are normalised.
constexpr std::size_t kChunkRows = 64;

// A descriptor closed when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// A shared mapping, unmapped when it goes.
class Mapping {
  public:
    Mapping() = default;
    Mapping(void* at, std::size_t size) : at_(at), size_(size) {}
    Mapping(Mapping&& o) noexcept
        : at_(std::exchange(o.at_, nullptr)), size_(std::exchange(o.size_, 0)) {}
    Mapping& operator=(Mapping&& o) noexcept {
        std::swap(at_, o.at_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~Mapping() {
        if (at_) ::munmap(at_, size_);
    }
    std::span<std::uint8_t> bytes() const { return {static_cast<std::uint8_t*>(at_), size_}; }

  private:
    void* at_ = nullptr;
    std::size_t size_ = 0;
};

// The memfd's `size` bytes, read-only, every page mapped at once.
std::expected<Mapping, std::string> map(int fd, std::size_t size) {
    if (size == 0) return Mapping{};
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (at == MAP_FAILED) return std::unexpected(files::os_error(errno));
    return Mapping{at, size};
}

// A memfd that can be sealed, kept above the descriptors a helper is given
// (0 to 3), so that moving a copy there drops close-on-exec.
std::expected<Fd, std::string> shared_memory(const char* name) {
    Fd made(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (made.get() < 0) return std::unexpected(files::os_error(errno));
    Fd high(::fcntl(made.get(), F_DUPFD_CLOEXEC, 5));
    if (high.get() < 0) return std::unexpected(files::os_error(errno));
    return high;
}

std::string cannot_start(const std::string& why) {
    return fmt::format("could not start the RAW decoder: {}", why);
}

// A started helper: its process, a pidfd of it and the program's end of
// its socket. It is reaped when it goes, killed first if it still runs.
class Helper {
  public:
    Helper(pid_t pid, Fd socket)
        // Through the system call: glibc 2.36 declares its wrapper without C linkage.
        : pid_(pid),
          pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))),
          socket_(std::move(socket)) {}
    Helper(Helper&& o) noexcept
        : pid_(std::exchange(o.pid_, 0)),
          pidfd_(std::move(o.pidfd_)),
          socket_(std::move(o.socket_)) {}
    Helper& operator=(Helper&&) = delete;
    ~Helper() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        reap();
    }

    pid_t pid() const { return pid_; }
    int socket() const { return socket_.get(); }
    int pidfd() const { return pidfd_.get(); }

    // Its exit status, once it has ended (waiting for that).
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        return status;
    }

  private:
    pid_t pid_;
    Fd pidfd_;
    Fd socket_;
};

// A helper of `executable`, waiting for its request.
std::expected<Helper, std::string> start(const std::filesystem::path& executable) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return std::unexpected(files::os_error(errno));
    Fd ours(ends[0]), theirs(ends[1]);
    std::string program = executable.string(), wait = "--wait";
    char* argv[] = {program.data(), wait.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), raw_request::kSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, raw_request::kSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return std::unexpected(files::os_error(spawned));
    return Helper(pid, std::move(ours));
}

// The one helper started ahead of the next call, for the executable it was
// started from. A call takes it and starts the next; the spare's wait ends
// with the program, whose end of its socket then closes.
class Spares {
  public:
    std::optional<Helper> take(const std::filesystem::path& executable) {
        std::lock_guard lock(mutex_);
        if (!waiting_ || executable_ != executable) return std::nullopt;
        std::optional<Helper> taken = std::move(waiting_);
        waiting_.reset();
        return taken;
    }

    // A spare for `executable`, unless one is waiting; one that cannot start
    // is no spare, and the call that needs it will say why.
    void fill(const std::filesystem::path& executable) {
        {
            std::lock_guard lock(mutex_);
            if (waiting_) return;
        }
        auto started = start(executable);
        if (!started) return;
        std::lock_guard lock(mutex_);
        if (waiting_) return;  // another call was first; this one is reaped
        waiting_.emplace(std::move(*started));
        executable_ = executable;
    }

    pid_t waiting() {
        std::lock_guard lock(mutex_);
        return waiting_ ? waiting_->pid() : 0;
    }

  private:
    std::mutex mutex_;
    std::optional<Helper> waiting_;
    std::filesystem::path executable_;
};

// Never destroyed: a program's last spare ends with the program.
Spares& spares() {
    static Spares* const kept = new Spares;
    return *kept;
}

enum class Ending { Answered, Ended, EndedUntaken, TimedOut };

// Waits until the helper says it answered or ends, killing it at the
// deadline. Answered leaves it running (it ends by itself); the others
// leave it reaped, with its exit status in `status`. EndedUntaken: it
// ended before it took the request.
Ending wait_for(Helper& helper, std::chrono::steady_clock::time_point deadline, int& status) {
    bool taken = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(helper.pid(), SIGKILL);
            status = helper.reap();
            return Ending::TimedOut;
        }
        pollfd p[2] = {{helper.socket(), POLLIN, 0}, {helper.pidfd(), POLLIN, 0}};
        // Without a pidfd (old kernels) the socket's end tells the helper's.
        const nfds_t n = helper.pidfd() >= 0 ? 2 : 1;
        const int ready = ::poll(p, n, static_cast<int>(std::min<long>(left.count() + 1, 60'000)));
        if (ready < 0 && errno != EINTR) {
            ::kill(helper.pid(), SIGKILL);
            status = helper.reap();
            return Ending::Ended;
        }
        if (ready <= 0) continue;
        if (p[0].revents & POLLIN) {
            const auto word = raw_request::word(helper.socket());
            if (word == raw_request::Word::answered && taken) return Ending::Answered;
            if (word == raw_request::Word::taken && !taken) {
                taken = true;
                continue;
            }
        }
        if (p[0].revents || (n == 2 && p[1].revents)) {
            // Ended, or ending without its word (or with a word out of
            // turn): what it left is judged once it is gone, whatever the
            // deadline.
            status = helper.reap();
            return taken ? Ending::Ended : Ending::EndedUntaken;
        }
    }
}

// A call in its helper: the helper (running or reaped) and the answer's memfd.
struct Call {
    std::optional<Helper> helper;
    Fd output;
};

// Asks a helper to do `mode` with `input` and waits for the answer: the
// call, or the error text. The answer's memory is sealed before anything
// reads it, so that nothing the helper left running can change it under the
// checks.
std::expected<Call, std::string> run(raw_request::Mode mode, int input, const Options& options) {
    const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    auto output = shared_memory("orvan-raw-answer");
    if (!output) return std::unexpected(cannot_start(output.error()));
    const std::filesystem::path executable =
        options.executable.empty() ? default_executable() : options.executable;

    // The spare, or a helper started now. A spare that is gone before it
    // took the request never saw the file, so the call goes to a new one.
    std::optional<Helper> helper = spares().take(executable);
    bool spare = helper.has_value();
    for (;;) {
        if (!helper) {
            auto started = start(executable);
            if (!started) return std::unexpected(cannot_start(started.error()));
            helper.emplace(std::move(*started));
        }
        if (!raw_request::send(helper->socket(), mode, memory::budget(), input, output->get())) {
            const int why = errno;
            helper.reset();
            if (std::exchange(spare, false)) continue;
            return std::unexpected(cannot_start(files::os_error(why)));
        }
        // The next call's helper starts while this one works.
        spares().fill(executable);

        int status = 0;
        switch (wait_for(*helper, deadline, status)) {
            case Ending::TimedOut:
                return std::unexpected(kTooLong);
            case Ending::EndedUntaken:
                helper.reset();
                if (std::exchange(spare, false)) continue;
                return std::unexpected(kStopped);
            case Ending::Ended:
                helper.reset();
                if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                    return std::unexpected(kStopped);
                break;
            case Ending::Answered:
                break;
        }
        break;
    }
    constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (::fcntl(output->get(), F_ADD_SEALS, kSeals) != 0) return std::unexpected(kDamaged);
    return Call{std::move(helper), std::move(*output)};
}

// The answer in the memfd, checked whole; `mapped` keeps its bytes.
std::expected<raw_answer::Answer, std::string> answer_in(const Fd& output, Mapping& mapped) {
    struct stat st {};
    if (::fstat(output.get(), &st) != 0 || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) > raw_answer::kMaxSize)
        return std::unexpected(kDamaged);
    auto bytes = map(output.get(), static_cast<std::size_t>(st.st_size));
    if (!bytes) return std::unexpected(kDamaged);
    mapped = std::move(*bytes);
    auto answer = raw_answer::read(mapped.bytes());
    if (!answer) return std::unexpected(kDamaged);
    return std::move(*answer);
}

std::expected<RawData, std::string> decode_from(int input, const Options& options) {
    auto call = run(raw_request::Mode::decode, input, options);
    if (!call) return std::unexpected(std::move(call.error()));
    Mapping mapped;
    auto answer = answer_in(call->output, mapped);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->kind == raw_answer::Kind::Failed) return std::unexpected(std::move(answer->text));
    if (answer->kind != raw_answer::Kind::Decoded) return std::unexpected(kDamaged);
    RawData data = std::move(answer->picture);
    if (auto refused = raw::refuse_sensor(data.width, data.height))
        return std::unexpected(std::move(*refused));
    try {
        data.samples = big::uninitialised<float>(answer->sensor.size());
    } catch (const std::bad_alloc&) {
        return std::unexpected("not enough memory for the RAW picture");
    }
    // The floats are made here from the sensor's samples, rows on the pool,
    // exactly as the reader makes them, while the helper ends.
    const std::size_t row = std::size_t{data.width} * data.layout.samples_per_pixel();
    const auto* sensor = reinterpret_cast<const std::uint8_t*>(answer->sensor.data());
    parallel::chunks(data.height, kChunkRows, [&](std::size_t begin, std::size_t end) {
        adapter::normalise_rows(answer->levels, static_cast<std::int32_t>(begin),
                                static_cast<std::int32_t>(end - begin),
                                sensor + begin * row * sizeof(std::uint16_t),
                                row * sizeof(std::uint16_t), data.samples.data() + begin * row);
    });
    return data;
}

template <class Result, raw_answer::Kind kind, class Take>
Result ask(raw_request::Mode mode, int input, const Options& options, Take take) {
    auto call = run(mode, input, options);
    if (!call) return std::nullopt;
    Mapping mapped;
    auto answer = answer_in(call->output, mapped);
    if (!answer || answer->kind != kind) return std::nullopt;
    return take(*answer);
}

std::optional<RawPreview> preview_from(int input, const Options& options) {
    return ask<std::optional<RawPreview>, raw_answer::Kind::Preview>(
        raw_request::Mode::preview, input, options,
        [](raw_answer::Answer& a) { return std::move(a.preview); });
}

std::optional<RawMetadata> metadata_from(int input, const Options& options) {
    return ask<std::optional<RawMetadata>, raw_answer::Kind::Metadata>(
        raw_request::Mode::metadata, input, options,
        [](raw_answer::Answer& a) { return std::move(a.metadata); });
}

// Bytes held in memory, in a memfd of their own.
std::expected<Fd, std::string> memory_file(std::span<const std::uint8_t> bytes) {
    auto fd = shared_memory("orvan-raw-file");
    if (!fd) return std::unexpected(cannot_start(fd.error()));
    for (std::span<const std::uint8_t> left = bytes; !left.empty();) {
        const ssize_t n = ::write(fd->get(), left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(cannot_start(files::os_error(errno)));
        left = left.subspan(static_cast<std::size_t>(n));
    }
    return fd;
}

std::filesystem::path beside_program() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path() / "orvan-raw-helper";
}

}  // namespace

std::filesystem::path default_executable() {
    static const std::filesystem::path found = [] {
        std::error_code ec;
        if (const auto p = beside_program(); !p.empty() && std::filesystem::exists(p, ec)) return p;
#ifdef ORVAN_RAW_HELPER
        if (const std::filesystem::path built = ORVAN_RAW_HELPER;
            std::filesystem::exists(built, ec))
            return built;
#endif
        return std::filesystem::path("orvan-raw-helper");
    }();
    return found;
}

void start_ahead(const Options& options) {
    spares().fill(options.executable.empty() ? default_executable() : options.executable);
}

pid_t waiting_helper() { return spares().waiting(); }

std::expected<RawData, LoadError> decode(const files::OpenedFile& file, const Options& options) {
    auto data = decode_from(file.fd(), options);
    if (!data) return std::unexpected(LoadError::raw(std::move(data.error())));
    return std::move(*data);
}

std::optional<RawPreview> preview(const files::OpenedFile& file, const Options& options) {
    return preview_from(file.fd(), options);
}

std::optional<RawMetadata> metadata(const files::OpenedFile& file, const Options& options) {
    return metadata_from(file.fd(), options);
}

std::expected<RawData, std::string> decode(std::span<const std::uint8_t> bytes,
                                           const Options& options) {
    auto input = memory_file(bytes);
    if (!input) return std::unexpected(std::move(input.error()));
    return decode_from(input->get(), options);
}

std::optional<RawPreview> preview(std::span<const std::uint8_t> bytes, const Options& options) {
    auto input = memory_file(bytes);
    return input ? preview_from(input->get(), options) : std::nullopt;
}

std::optional<RawMetadata> metadata(std::span<const std::uint8_t> bytes, const Options& options) {
    auto input = memory_file(bytes);
    return input ? metadata_from(input->get(), options) : std::nullopt;
}

}  // namespace orvan::raw_helper
