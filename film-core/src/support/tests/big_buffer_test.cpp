// Big buffers: storage on both sides of the mapped size, zeros where asked,
// values kept when a buffer moves between heap and mapped storage.

#include "support/big_buffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <numeric>
#include <utility>

#include "support/memory_budget.h"

namespace orvan {
namespace {

constexpr std::size_t kMappedFloats = big::kMappedBytes / sizeof(float);

// Element counts around the size from which storage is mapped, with some
// that are not a whole number of pages.
const std::size_t kSizes[] = {
    0, 1, 1000, kMappedFloats - 1, kMappedFloats, kMappedFloats + 1, 3 * kMappedFloats + 1234};

TEST(BigBuffer, ZeroedGivesThatManyZeros) {
    for (std::size_t n : kSizes) {
        const auto v = big::zeroed<float>(n);
        ASSERT_EQ(v.size(), n);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; })) << n;
    }
}

TEST(BigBuffer, ZeroedStorageIsClearedEvenWhereItWasUsedBefore) {
    // Freed storage of the same size is likely to come back dirty: heap
    // storage from the allocator, mapped storage kept for the next buffer
    // (also one a little shorter).
    const std::size_t mapped = big::kMappedBytes;
    const std::pair<std::size_t, std::size_t> kSizes[] = {
        {4096, 4096},
        {mapped, mapped},
        {mapped + 4096 * 3 + 5, mapped + 4096 * 3 + 5},
        {3 * mapped, 3 * mapped - 100000}};
    for (const auto& [freed, asked] : kSizes)
        for (int round = 0; round < 4; ++round) {
            {
                auto dirty = big::uninitialised<std::uint8_t>(freed);
                std::fill(dirty.begin(), dirty.end(), std::uint8_t{0xAB});
            }
            const auto v = big::zeroed<std::uint8_t>(asked);
            ASSERT_EQ(v.size(), asked);
            EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](std::uint8_t x) { return x == 0; }))
                << freed << " " << asked;
        }
}

TEST(BigBuffer, StorageFreedAndAskedAgainHoldsTwoBuffersApart) {
    // Two live buffers of one length never share kept storage, and each is
    // writable to its end.
    const std::size_t n = 2 * kMappedFloats;
    { big::Vector<float> a = big::uninitialised<float>(n), b = big::uninitialised<float>(n); }
    auto a = big::uninitialised<float>(n);
    auto b = big::uninitialised<float>(n);
    std::fill(a.begin(), a.end(), 1.0f);
    std::fill(b.begin(), b.end(), 2.0f);
    EXPECT_NE(a.data(), b.data());
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float x) { return x == 1.0f; }));
    EXPECT_EQ(a.data() + n <= b.data() || b.data() + n <= a.data(), true);
}

TEST(BigBuffer, MappedStorageStartsOnAHugePageAndIsWritableToItsEnd) {
    for (std::size_t n : {kMappedFloats, kMappedFloats + 1, 3 * kMappedFloats + 1234}) {
        auto v = big::uninitialised<float>(n);
        ASSERT_EQ(v.size(), n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (std::uintptr_t{2} << 20), 0u) << n;
        v.front() = 1.0f;
        v.back() = 2.0f;
        EXPECT_EQ(v.front() + v.back(), 3.0f);
    }
}

TEST(BigBuffer, ValuesSurviveMovesBetweenHeapAndMappedStorage) {
    // Growing past the mapped size, copying, then shrinking back below it.
    big::Vector<float> v(1000);
    std::iota(v.begin(), v.end(), 0.0f);
    v.resize(2 * kMappedFloats);
    std::iota(v.begin() + 1000, v.end(), 1000.0f);
    big::Vector<float> copy = v;
    for (std::size_t i : {std::size_t{0}, std::size_t{999}, std::size_t{1000}, v.size() - 1})
        EXPECT_EQ(copy[i], static_cast<float>(i));
    copy.resize(10);
    copy.shrink_to_fit();
    EXPECT_EQ(copy, (big::Vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int k = 0; k < 100; ++k) copy.push_back(static_cast<float>(10 + k));
    EXPECT_EQ(copy.back(), 109.0f);
}

TEST(BigBuffer, GrowingWithAValueWritesIt) {
    big::Vector<float> v(3, 0.5f);
    v.resize(kMappedFloats + 5, 0.25f);
    EXPECT_EQ(v[2], 0.5f);
    EXPECT_EQ(v[3], 0.25f);
    EXPECT_EQ(v.back(), 0.25f);
}

// The address space this process has mapped, in bytes.
std::size_t mapped_now() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(BigBufferDeathTest, KeptStorageMakesRoomForABufferOfAnotherLength) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A freed buffer is kept; the system then has room for a longer one
    // only once it is given back.
    const auto body = [] {
        memory::set_budget(std::uint64_t{8} << 30);
        {
            const std::size_t kept = 16 * kMappedFloats;  // 128 MiB
            auto freed = big::uninitialised<float>(kept);
            freed[kept - 1] = 1.0f;
        }
        const std::size_t room = std::size_t{100} << 20;
        const rlimit limit{mapped_now() + room, mapped_now() + room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
        try {
            auto longer = big::uninitialised<float>(2 * room / sizeof(float));
            longer.back() = 1.0f;
        } catch (const std::bad_alloc&) {
            std::exit(1);
        }
        std::exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvan
