#include "helper_client.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>

#include "adapter.h"
#include "answer.h"
#include "parallel.h"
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

// `size` bytes of the memfd from `offset` (a page boundary), shared.
std::expected<Mapping, std::string> map(int fd, std::size_t size, int protection, off_t offset) {
    if (size == 0) return Mapping{};
    void* at = ::mmap(nullptr, size, protection, MAP_SHARED, fd, offset);
    if (at == MAP_FAILED) return std::unexpected(files::os_error(errno));
    return Mapping{at, size};
}

// A memfd, kept above the descriptors the helper is given (3 and 4), so
// that moving it there is a real copy that drops close-on-exec.
std::expected<Fd, std::string> shared_memory(const char* name) {
    Fd made(::memfd_create(name, MFD_CLOEXEC));
    if (made.get() < 0) return std::unexpected(files::os_error(errno));
    Fd high(::fcntl(made.get(), F_DUPFD_CLOEXEC, 5));
    if (high.get() < 0) return std::unexpected(files::os_error(errno));
    return high;
}

enum class Ending { Answered, Died, TimedOut };

// Waits for the helper's end, killing it at the deadline; always reaps it.
Ending wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Through the system call: glibc 2.36 declares its wrapper without C linkage.
    const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool timed_out = false;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (timed_out) return Ending::TimedOut;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ending::Answered : Ending::Died;
        }
        if (done < 0 && errno != EINTR) return timed_out ? Ending::TimedOut : Ending::Died;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!timed_out && left.count() <= 0) {
            ::kill(pid, SIGKILL);
            timed_out = true;
            continue;
        }
        if (pidfd.get() >= 0) {
            pollfd p{pidfd.get(), POLLIN, 0};
            ::poll(&p, 1,
                   timed_out ? -1 : static_cast<int>(std::min<long>(left.count() + 1, 60'000)));
        } else {
            // Without pidfds (old kernels) the wait is a short sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

std::string cannot_start(const std::string& why) {
    return fmt::format("could not start the RAW decoder: {}", why);
}

// Starts the helper in `mode` with `input` as its descriptor 3 and waits for
// it: the answer's memfd, or the error text.
std::expected<Fd, std::string> run(std::string_view mode, int input, const Options& options) {
    auto output = shared_memory("orvan-raw-answer");
    if (!output) return std::unexpected(cannot_start(output.error()));
    // The helper's descriptor 3 is a copy that drops close-on-exec (see
    // shared_memory): never the same number as the one copied.
    Fd high_input(::fcntl(input, F_DUPFD_CLOEXEC, 5));
    if (high_input.get() < 0) return std::unexpected(cannot_start(files::os_error(errno)));

    const std::filesystem::path executable =
        options.executable.empty() ? default_executable() : options.executable;
    std::string program = executable.string(), mode_text(mode), flag = "--budget",
                budget = std::to_string(memory::budget());
    char* argv[] = {program.data(), mode_text.data(), flag.data(), budget.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, high_input.get(), 3);
    posix_spawn_file_actions_adddup2(&actions, output->get(), 4);
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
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
    if (spawned != 0) return std::unexpected(cannot_start(files::os_error(spawned)));

    switch (wait_for(pid, options.time_limit)) {
        case Ending::Died:
            return std::unexpected(kStopped);
        case Ending::TimedOut:
            return std::unexpected(kTooLong);
        case Ending::Answered:
            break;
    }
    return std::move(*output);
}

// The answer in the memfd, checked whole; `mapped` keeps its bytes.
std::expected<raw_answer::Answer, std::string> answer_in(const Fd& output, Mapping& mapped) {
    struct stat st {};
    if (::fstat(output.get(), &st) != 0 || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) > raw_answer::kMaxSize)
        return std::unexpected(kDamaged);
    auto bytes = map(output.get(), static_cast<std::size_t>(st.st_size), PROT_READ, 0);
    if (!bytes) return std::unexpected(kDamaged);
    mapped = std::move(*bytes);
    auto answer = raw_answer::read(mapped.bytes());
    if (!answer) return std::unexpected(kDamaged);
    return std::move(*answer);
}

std::expected<RawData, std::string> decode_from(int input, const Options& options) {
    auto output = run("decode", input, options);
    if (!output) return std::unexpected(std::move(output.error()));
    Mapping mapped;
    auto answer = answer_in(*output, mapped);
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
    // exactly as the reader makes them.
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
Result ask(std::string_view mode, int input, const Options& options, Take take) {
    auto output = run(mode, input, options);
    if (!output) return std::nullopt;
    Mapping mapped;
    auto answer = answer_in(*output, mapped);
    if (!answer || answer->kind != kind) return std::nullopt;
    return take(*answer);
}

std::optional<RawPreview> preview_from(int input, const Options& options) {
    return ask<std::optional<RawPreview>, raw_answer::Kind::Preview>(
        "preview", input, options, [](raw_answer::Answer& a) { return std::move(a.preview); });
}

std::optional<RawMetadata> metadata_from(int input, const Options& options) {
    return ask<std::optional<RawMetadata>, raw_answer::Kind::Metadata>(
        "metadata", input, options, [](raw_answer::Answer& a) { return std::move(a.metadata); });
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
