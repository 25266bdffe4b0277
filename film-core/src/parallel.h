#pragma once
// The parallel-loop pool (oneTBB underneath).
//
// Work is always split by the data size, never by the number of threads, and
// every work item writes only its own output, so results are bit-identical
// with one thread and with all of them.

#include <cstddef>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "support/check.h"

namespace orvan::parallel {

// Calls body(begin, end) for consecutive chunks of `chunk` items covering
// [0, count), in parallel. Returns when every chunk is done.
template <class Body>
void chunks(std::size_t count, std::size_t chunk, Body&& body) {
    check(chunk != 0, "chunk_size must not be zero");
    if (count == 0) return;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, chunk),
        [&](const tbb::blocked_range<std::size_t>& r) { body(r.begin(), r.end()); },
        tbb::simple_partitioner{});
}

// Calls body(y) for every row y in [0, height), rows spread over the pool.
template <class Body>
void rows(std::size_t height, Body&& body) {
    chunks(height, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) body(y);
    });
}

}  // namespace orvan::parallel
