#include "support/big_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "parallel.h"

namespace orvan::big {
namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;

std::size_t page_size() {
    static const std::size_t size = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return size;
}

std::size_t mapped_length(std::size_t bytes) {
    const std::size_t page = page_size();
    return (bytes + page - 1) / page * page;
}

bool mapped(std::size_t bytes) { return bytes >= kMappedBytes; }

}  // namespace

void* acquire(std::size_t bytes, std::size_t align) {
    if (!mapped(bytes)) {
        if (bytes == 0) bytes = 1;
        if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(bytes);
        return ::operator new (bytes, std::align_val_t{align});
    }
    // Mapped with room to start on a 2 MiB boundary, the slack given back:
    // only whole aligned huge pages can back the buffer.
    const std::size_t length = mapped_length(bytes);
    if (length > SIZE_MAX - kHuge) throw std::bad_alloc();
    const std::size_t span = length + kHuge;
    void* base = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t start = (b + kHuge - 1) & ~(kHuge - 1);
    if (start > b) ::munmap(base, start - b);
    const std::uintptr_t end = start + length;
    if (b + span > end) ::munmap(reinterpret_cast<void*>(end), b + span - end);
#ifdef MADV_HUGEPAGE
    // Only a hint: where the system declines, the buffer is the same.
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(start);
}

void release(void* data, std::size_t bytes, std::size_t align) noexcept {
    if (data == nullptr) return;
    if (mapped(bytes)) {
        ::munmap(data, mapped_length(bytes));
        return;
    }
    if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(data);
    else
        ::operator delete (data, std::align_val_t{align});
}

void clear_fresh(void* data, std::size_t bytes) {
    // Nothing to clear, and an empty buffer may have no storage: memset must
    // not see its null pointer.
    if (bytes == 0) return;
    auto* p = static_cast<unsigned char*>(data);
    if (!mapped(bytes)) {
        std::memset(p, 0, bytes);
        return;
    }
    // Fresh anonymous pages read as zeros: a write of one byte per page
    // faults each in, one huge page per work item.
    const std::size_t page = page_size();
    parallel::chunks(bytes, kHuge, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; i += page) p[i] = 0;
    });
}

}  // namespace orvan::big
