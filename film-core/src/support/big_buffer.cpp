#include "support/big_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "parallel.h"
#include "support/memory_budget.h"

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

// Freed mapped storage kept for the next buffer that fits it. The renders of
// one picture size ask for the same buffers render after render, and fresh
// pages cost a fault and the system's zeroing each, on the thread that
// touches them (over a tenth of a full-size render's time on all cores).
// Storage is taken back for a buffer of its own length, or of up to a
// quarter less; what is kept stays under a share of the memory budget, the
// longest kept first given back to the system.
class Kept {
  public:
    // Kept storage for `length` bytes (recorded as lent), or null.
    void* take(std::size_t length) {
        const std::lock_guard lock(mutex_);
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it)
            if (it->length >= length && it->length - length <= it->length / 4 &&
                (best == free_.end() || it->length < best->length))
                best = it;
        if (best == free_.end()) return nullptr;
        void* data = best->data;
        lent_.emplace(data, best->length);
        held_ -= best->length;
        free_.erase(best);
        return data;
    }

    // Whether `data` came from take (and so holds what it held before).
    bool lent(void* data) {
        const std::lock_guard lock(mutex_);
        return lent_.contains(data);
    }

    // Keeps storage of `length` bytes from acquire (its own length when it
    // came from take); gives back to the system what no longer fits.
    void put(void* data, std::size_t length) noexcept {
        std::deque<Region> out;
        {
            const std::lock_guard lock(mutex_);
            if (const auto it = lent_.find(data); it != lent_.end()) {
                length = it->second;
                lent_.erase(it);
            }
            const std::size_t cap = limit();
            try {
                if (length <= cap) {
                    free_.push_back({data, length});
                    held_ += length;
                    data = nullptr;
                }
            } catch (...) {
            }
            std::sort(free_.begin(), free_.end(),
                      [](const Region& a, const Region& b) { return a.length < b.length; });
            while (held_ > cap && !free_.empty()) {
                held_ -= free_.back().length;
                out.push_back(free_.back());
                free_.pop_back();
            }
        }
        if (data) ::munmap(data, length);
        for (const Region& r : out) ::munmap(r.data, r.length);
    }

    // Gives everything kept back to the system; whether there was any.
    bool drain() noexcept {
        std::deque<Region> out;
        {
            const std::lock_guard lock(mutex_);
            out.swap(free_);
            held_ = 0;
        }
        for (const Region& r : out) ::munmap(r.data, r.length);
        return !out.empty();
    }

  private:
    struct Region {
        void* data;
        std::size_t length;
    };
    // A quarter of the memory budget, at most 4 GiB: what a 24-megapixel
    // render frees, so that the next one of that size finds all of it.
    static std::size_t limit() noexcept {
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(memory::budget() / 4, std::uint64_t{4} << 30));
    }

    std::mutex mutex_;
    std::deque<Region> free_;
    std::unordered_map<void*, std::size_t> lent_;
    std::size_t held_ = 0;
};

// Never destroyed: buffers may be freed while the program's statics go.
Kept& kept() {
    static Kept* const k = new Kept;
    return *k;
}

}  // namespace

void* acquire(std::size_t bytes, std::size_t align) {
    if (!mapped(bytes)) {
        if (bytes == 0) bytes = 1;
        if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(bytes);
        return ::operator new (bytes, std::align_val_t{align});
    }
    if (void* again = kept().take(mapped_length(bytes))) return again;
    // Mapped with room to start on a 2 MiB boundary, the slack given back:
    // only whole aligned huge pages can back the buffer.
    const std::size_t length = mapped_length(bytes);
    if (length > SIZE_MAX - kHuge) throw std::bad_alloc();
    const std::size_t span = length + kHuge;
    const auto map = [span] {
        return ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    };
    void* base = map();
    // Storage kept for other lengths is given back before the memory is
    // called short.
    if (base == MAP_FAILED && kept().drain()) base = map();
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
        kept().put(data, mapped_length(bytes));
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
    // faults each in, one huge page per work item. Storage used before is
    // cleared whole.
    const bool used = kept().lent(data);
    const std::size_t page = page_size();
    parallel::chunks(bytes, kHuge, [&](std::size_t begin, std::size_t end) {
        if (used) {
            std::memset(p + begin, 0, end - begin);
            return;
        }
        for (std::size_t i = begin; i < end; i += page) p[i] = 0;
    });
}

}  // namespace orvan::big
