#pragma once
// Unbounded channels between a worker and the GUI thread. Each channel has
// any number of senders and one receiver; the receiver tells "nothing yet"
// from "closed" (every sender gone), so a worker that dies before its last
// message is seen as stopped, and a sender can ask whether anyone still
// listens, so a worker whose result nobody wants can give up early. No
// receive here ever blocks unless it says so.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvan::channel {

template <class T>
struct State {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<T> queue;
    int senders = 0;
    bool receiver = true;
};

template <class T>
class Receiver;

template <class T>
class Sender {
  public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State<T>> s) : s_(std::move(s)) {
        if (s_) {
            std::lock_guard g(s_->lock);
            ++s_->senders;
        }
    }
    Sender(const Sender& o) : Sender(o.s_) {}
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { reset(); }

    // False when the receiver is gone; the value is then dropped.
    bool send(T value) const {
        if (!s_) return false;
        {
            std::lock_guard g(s_->lock);
            if (!s_->receiver) return false;
            s_->queue.push_back(std::move(value));
        }
        s_->arrived.notify_one();
        return true;
    }
    // Whether a receiver still listens.
    bool wanted() const {
        if (!s_) return false;
        std::lock_guard g(s_->lock);
        return s_->receiver;
    }
    void reset() {
        if (!s_) return;
        {
            std::lock_guard g(s_->lock);
            --s_->senders;
        }
        s_->arrived.notify_all();
        s_.reset();
    }

  private:
    std::shared_ptr<State<T>> s_;
};

// What a receive found.
enum class Got { value, empty, closed };

template <class T>
class Receiver {
  public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<State<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // One value without waiting; `closed` only once the queue is empty and
    // every sender is gone.
    Got try_receive(T& out) {
        if (!s_) return Got::closed;
        std::lock_guard g(s_->lock);
        return take(out);
    }
    std::optional<T> try_receive() {
        T v;
        if (try_receive(v) == Got::value) return v;
        return std::nullopt;
    }
    // One value, waiting at most `limit` for it.
    template <class Rep, class Period>
    Got receive_for(T& out, std::chrono::duration<Rep, Period> limit) {
        if (!s_) return Got::closed;
        std::unique_lock g(s_->lock);
        s_->arrived.wait_for(g, limit, [&] { return !s_->queue.empty() || s_->senders == 0; });
        return take(out);
    }
    // One value, waiting as long as a sender lives.
    Got receive(T& out) {
        if (!s_) return Got::closed;
        std::unique_lock g(s_->lock);
        s_->arrived.wait(g, [&] { return !s_->queue.empty() || s_->senders == 0; });
        return take(out);
    }
    explicit operator bool() const { return s_ != nullptr; }

    // Drops everything queued; later sends fail.
    void close() {
        if (!s_) return;
        const auto s = std::move(s_);
        std::deque<T> dropped;  // destroyed outside the lock
        std::lock_guard g(s->lock);
        s->receiver = false;
        dropped.swap(s->queue);
    }

  private:
    Got take(T& out) {
        if (!s_->queue.empty()) {
            out = std::move(s_->queue.front());
            s_->queue.pop_front();
            return Got::value;
        }
        return s_->senders == 0 ? Got::closed : Got::empty;
    }
    std::shared_ptr<State<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make() {
    auto s = std::make_shared<State<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace orvan::channel
