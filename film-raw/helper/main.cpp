// orvan-raw-helper --wait: one call of the RAW reader, run in a process of
// its own so that a fault inside LibRaw ends this process and not the
// program. The program starts one ahead of each call (see
// client/helper_client.h); it waits on its socket, descriptor 3, for the
// request (request.h): what to do, the memory budget, the RAW file's bytes
// and the shared memory of the answer (answer.h). Once the answer is
// written, the reader's own failures included, it says so and ends at
// once; any other end means the helper failed.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string_view>
#include <thread>

#include "answer.h"
#include "raw_file.h"
#include "request.h"
#include "support/memory_budget.h"
#include "support/sanitizers.h"
#include "support/whole_file.h"

namespace {

using namespace orvan;

using raw_request::Mode;

// The request's descriptors.
int kInput = -1;
int kOutput = -1;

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

bool run(Mode mode, std::span<const std::uint8_t> bytes) {
    auto file = RawFile::open_borrowed(bytes);
    switch (mode) {
        case Mode::decode:
            if (!file) return answer(raw_answer::failed(file.error()));
            return decode(*file);
        case Mode::preview: {
            auto preview = file ? file->preview() : std::nullopt;
            return answer(preview ? raw_answer::preview(*preview) : raw_answer::nothing());
        }
        case Mode::metadata:
            break;
    }
    return answer(file ? raw_answer::metadata(file->metadata()) : raw_answer::nothing());
}

// A helper outlives no program: the program never writes again after its
// request, so anything the socket then shows is its end closing.
void end_with_the_program() {
    std::thread([] {
        pollfd p{raw_request::kSocket, POLLIN | POLLRDHUP, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::_exit(1);
    }).detach();
}

// The answer written: the word to the program, then the end without
// freeing anything, which the system does faster.
[[noreturn]] void answered() {
    ::_exit(raw_request::send_word(raw_request::kSocket, raw_request::Word::answered) ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]) != "--wait") return 2;
    // Waiting costs nothing; a program that ends before it asks closes the
    // socket, which ends the wait.
    const auto request = raw_request::receive(raw_request::kSocket);
    if (!request || !raw_request::send_word(raw_request::kSocket, raw_request::Word::taken))
        return 2;
    end_with_the_program();
    kInput = request->input;
    kOutput = request->output;
    const std::uint64_t budget = request->budget;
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
        if (run(request->mode, bytes)) answered();
        return 1;
    } catch (const std::bad_alloc&) {
        const bool written =
            request->mode == Mode::decode
                ? answer(raw_answer::failed("not enough memory for the RAW picture"))
                : answer(raw_answer::nothing());
        if (written) answered();
        return 1;
    }
}
