#pragma once
// Big numeric buffers (pictures, sensor data, file bytes, working planes)
// written once, without paying for their memory twice.
//
// `big::Vector<T>` is a std::vector whose storage of 8 MiB or more is mapped
// from the system, aligned to 2 MiB and asked to be backed by huge pages;
// freed, it is kept (up to a quarter of the memory budget, 4 GiB at most)
// for the next buffer of about its length, whose pages are then already in
// place, and the rest given back to the system; and whose elements are left
// unset when it grows without a value (`resize(n)`, `Vector(n)`), so nothing
// is written that the owner writes next.
//
// Fresh pages cost their fault on the thread that first touches them; on
// one thread that costs more than the work later done in them. So:
// - a buffer whose every element the caller writes next, in parallel or as
//   data arrives (a decoder's rows), comes from `uninitialised` and is
//   touched by that writing alone; nothing not yet decoded is ever touched;
// - a buffer that must start as zeros comes from `zeroed`, whose pages are
//   first touched by the parallel pool, once.
//
// Allocation failure throws std::bad_alloc, once the kept storage has been
// given back and the system still has no room.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvan::big {

// Storage at least this large is mapped on its own, with huge pages.
inline constexpr std::size_t kMappedBytes = std::size_t{8} << 20;

// Raw storage for `bytes` bytes aligned to `align` (at most the page size
// for heap storage); `release` takes the same two values back.
void* acquire(std::size_t bytes, std::size_t align);
void release(void* data, std::size_t bytes, std::size_t align) noexcept;

// Writes zeros over storage that `acquire` has just given, on the parallel
// pool: fresh mapped storage is known to read as zeros already and only has
// its pages touched; kept mapped storage and heap storage are cleared.
void clear_fresh(void* data, std::size_t bytes);

template <class T>
struct Allocator {
    using value_type = T;

    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(acquire(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { release(p, n * sizeof(T), alignof(T)); }

    // Growing without a value default-initialises: numbers stay unset.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

// `n` elements left unset, for a caller that writes every one of them next.
template <class T>
Vector<T> uninitialised(std::size_t n) {
    static_assert(std::is_trivially_default_constructible_v<T>);
    Vector<T> v;
    v.resize(n);
    return v;
}

// `n` zeros, the pages first touched on the parallel pool.
template <class T>
Vector<T> zeroed(std::size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
    Vector<T> v = uninitialised<T>(n);
    clear_fresh(v.data(), n * sizeof(T));
    return v;
}

}  // namespace orvan::big
