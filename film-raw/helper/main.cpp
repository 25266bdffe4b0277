// orvan-raw-helper MODE --budget BYTES: one call of the RAW reader, run in
// a process of its own so that a fault inside LibRaw ends this process and
// not the program. The program starts one per call (see
// client/helper_client.h).
//
// File descriptor 3 holds the RAW file's bytes, descriptor 4 receives the
// answer (answer.h). MODE is decode, preview or metadata. The exit code is
// 0 whenever an answer was written, the reader's own failures included;
// anything else means the helper failed.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <new>
#include <string_view>

#include "answer.h"
#include "raw_file.h"
#include "support/memory_budget.h"
#include "support/sanitizers.h"
#include "support/whole_file.h"

namespace {

using namespace orvan;

constexpr int kInput = 3;
constexpr int kOutput = 4;

// Beyond the budget, the address space the helper itself takes: code,
// thread stacks, allocator arenas.
constexpr std::uint64_t kOwnAddressSpace = std::uint64_t{2} << 30;

bool write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(kOutput, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool answer(const std::vector<std::uint8_t>& bytes) {
    return ::ftruncate(kOutput, 0) == 0 && ::lseek(kOutput, 0, SEEK_SET) == 0 && write_all(bytes);
}

// A decoded picture: the sensor's samples of the picture are copied straight
// into the shared answer, for the program to normalise.
bool decode(RawFile& file) {
    auto picture = file.unpack();
    if (!picture) return answer(raw_answer::failed(picture.error()));
    auto levels = file.levels();
    if (!levels) return answer(raw_answer::failed(levels.error()));
    const std::uint64_t size = raw_answer::decoded_size(*picture);
    // The pages are faulted in by the row copy, on every core (allocating
    // them up front runs on one thread and costs more).
    if (::ftruncate(kOutput, static_cast<off_t>(size)) != 0) return false;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, kOutput, 0);
    if (at == MAP_FAILED) return false;
    // Where the system allows huge pages for shared memory, they are asked
    // for; the answer is the same either way.
    ::madvise(at, size, MADV_HUGEPAGE);
    const std::span<std::uint8_t> mapped(static_cast<std::uint8_t*>(at), size);
    const std::span<std::uint16_t> samples(
        reinterpret_cast<std::uint16_t*>(mapped.data() + raw_answer::kSamplesAt),
        (size - raw_answer::kSamplesAt) / sizeof(std::uint16_t));
    auto copied = file.copy_sensor_samples(*picture, samples);
    if (copied) raw_answer::write_decoded_header(*picture, *levels, mapped);
    ::munmap(at, size);
    return copied || answer(raw_answer::failed(copied.error()));
}

int run(std::string_view mode, std::span<const std::uint8_t> bytes) {
    auto file = RawFile::open_borrowed(bytes);
    if (mode == "decode") {
        if (!file) return answer(raw_answer::failed(file.error())) ? 0 : 1;
        return decode(*file) ? 0 : 1;
    }
    if (mode == "preview") {
        auto preview = file ? file->preview() : std::nullopt;
        return answer(preview ? raw_answer::preview(*preview) : raw_answer::nothing()) ? 0 : 1;
    }
    if (mode == "metadata") {
        return answer(file ? raw_answer::metadata(file->metadata()) : raw_answer::nothing()) ? 0
                                                                                             : 1;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // A helper outlives no program: when the program goes, so does it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 4 || std::string_view(argv[2]) != "--budget") return 2;
    std::uint64_t budget = 0;
    const std::string_view given(argv[3]);
    if (std::from_chars(given.data(), given.data() + given.size(), budget).ec != std::errc{})
        return 2;
    memory::set_budget(budget);

    struct stat st {};
    if (::fstat(kInput, &st) != 0) return 1;
    const bool regular = S_ISREG(st.st_mode);
    const auto length = regular ? static_cast<std::size_t>(st.st_size) : 0;
    if (length > files::kMaxWholeFile) return 1;
#if !ORVAN_ADDRESS_SANITIZER
    // The budget holds for everything LibRaw allocates here too. (Not under
    // AddressSanitizer, whose shadow memory takes terabytes of addresses.)
    const rlimit space{budget + files::kMaxWholeFile + kOwnAddressSpace,
                       budget + files::kMaxWholeFile + kOwnAddressSpace};
    ::setrlimit(RLIMIT_AS, &space);
#endif

    try {
        // A file is read in place; anything else (a pipe, or a file system
        // that cannot map) is read whole.
        big::Vector<std::uint8_t> read;
        std::span<const std::uint8_t> bytes;
        const void* at = regular && length > 0 ? ::mmap(nullptr, length, PROT_READ,
                                                        MAP_PRIVATE | MAP_POPULATE, kInput, 0)
                                               : MAP_FAILED;
        if (at != MAP_FAILED) {
            bytes = {static_cast<const std::uint8_t*>(at), length};
        } else if (length > 0 || !regular) {
            auto whole = files::read_to_end(kInput, length);
            if (!whole) return 1;
            read = std::move(*whole);
            bytes = read;
        }
        return run(argv[1], bytes);
    } catch (const std::bad_alloc&) {
        if (std::string_view(argv[1]) != "decode") return answer(raw_answer::nothing()) ? 0 : 1;
        return answer(raw_answer::failed("not enough memory for the RAW picture")) ? 0 : 1;
    }
}
