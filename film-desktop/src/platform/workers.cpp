/*
 * Counts threads by their done flags and joins them before their handles are destroyed.
 */
#include "platform/workers.h"

#include <algorithm>

namespace orvan::platform {

std::size_t Workers::running() const {
    return static_cast<std::size_t>(std::count_if(
        threads_.begin(), threads_.end(), [](const Thread& t) { return !t.done->load(); }));
}

void Workers::join_all() {
    for (Thread& t : threads_) t.thread.join();
    threads_.clear();
}

void Workers::reap() {
    std::erase_if(threads_, [](Thread& t) {
        if (!t.done->load()) return false;
        // The body has already returned, so this join hardly waits; destroying a std::thread that
        // is still joinable would end the program.
        t.thread.join();
        return true;
    });
}

}  // namespace orvan::platform
