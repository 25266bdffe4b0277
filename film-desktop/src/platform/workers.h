#pragma once
// The worker threads an owner starts and lets run while it goes on: each
// is kept, joinable, until the owner joins it, so an owner that goes (or
// asks them to stop) waits for every one before what they touch is
// destroyed. Threads that have finished are joined as new ones start. Only
// the owner's thread starts and joins; the threads only mark their end.

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace orvan::platform {

class Workers {
  public:
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { join_all(); }

    // Runs `body` on a thread of its own. Throws std::system_error when no
    // thread can start.
    template <class F>
    void start(F body) {
        reap();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([done, body = std::move(body)]() mutable {
            body();
            done->store(true);
        });
        threads_.push_back(Thread{std::move(thread), std::move(done)});
    }
    // The threads not yet finished.
    std::size_t running() const;
    // Waits for every thread.
    void join_all();

  private:
    struct Thread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reap();
    std::vector<Thread> threads_;
};

}  // namespace orvan::platform
