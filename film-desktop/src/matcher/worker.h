#pragma once
// The look-match worker: fitting the look of a reference photo to the open
// photo is slow numeric work (seconds), so it runs on a thread of its own.
// The same photo edited elsewhere is matched pixel by pixel, then also as a
// LUT; a different photo by its tonal and colour statistics (on a copy of
// at most 96 pixels), without a LUT. The thread sends exactly one result;
// the panel polls for it (the thread asks for no repaint).
//
// A match nobody waits for any more stops: the `PendingMatch` that starts
// it asks it to stop when it is dropped (a newer match, a new reference, a
// closing program), the matcher gives up at its next trial render, and the
// holder waits for the thread to end.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "controls.h"
#include "edit/analysis/look_match.h"
#include "edit/settings/params.h"
#include "history/history.h"
#include "interchange/lut.h"
#include "linear_image.h"
#include "platform/channel.h"

namespace orvan::matcher {

// Fitted settings with the difference before and after them, as the
// matcher measured them on the result (a mean CIEDE2000 over the whole
// picture for the same photo, the statistics distance for another).
struct FittedSettings {
    EditParams settings;
    float before = 0, after = 0;
    bool closer = true;  // false: no closer look found, `settings` are the current ones
};
// A LUT fitted on top of `settings`, measured over the whole picture and
// apart over the areas it learnt from and those it never saw.
struct FittedLut {
    Lut3d lut;
    EditParams settings;
    look_match::BeforeAfter whole, learned, unlearned;
    float unlearned_share = 0;
};
// No LUT part (a different photo), why none was made, or the LUT.
using LutPart = std::variant<std::monostate, std::string, FittedLut>;

struct Matched {
    std::vector<std::string> changes;  // how the fitted settings differ, in words
    FittedSettings settings;
    LutPart lut;
};
struct Failed {
    std::string text;
};
using LookMatchResult = std::variant<Failed, Matched>;

struct LookMatchJob {
    LinearImage photo;  // the open photo's working picture, a copy
    std::string title;  // of a fitted LUT
    std::shared_ptr<const LinearImage> reference;
    StockRef stock;       // in use; none: the built-in stock
    EditParams settings;  // before the camera controls are folded in
    CameraControls controls;
    bool same_photo = false;  // "Same photo, edited" rather than "Different photo"
};

// The match itself, on the calling thread.
LookMatchResult look_match(const LookMatchJob& job, std::stop_token stop = {});

// The thread's body: `look_match`, then the result sent (dropped when
// nobody listens any more) and the job released.
void look_match_thread(LookMatchJob job, channel::Sender<LookMatchResult> result,
                       std::stop_token stop);

// A running match as its starter holds it: the result channel, the means
// to stop it and the thread's handle. Dropping it (or moving another into
// it) stops the match and waits for its thread, so no match outlives its
// holder.
class PendingMatch {
  public:
    PendingMatch(channel::Receiver<LookMatchResult> receiver, std::stop_source stop,
                 std::thread worker = {})
        : receiver_(std::move(receiver)), stop_(std::move(stop)), worker_(std::move(worker)) {}
    PendingMatch(PendingMatch&&) noexcept = default;
    PendingMatch& operator=(PendingMatch&& other) noexcept {
        if (this != &other) {
            finish();
            receiver_ = std::move(other.receiver_);
            stop_ = std::move(other.stop_);
            worker_ = std::move(other.worker_);
        }
        return *this;
    }
    ~PendingMatch() { finish(); }

    // A result, nothing yet, or closed: the thread ended without sending.
    channel::Got try_receive(LookMatchResult& out) { return receiver_.try_receive(out); }

  private:
    void finish() {
        stop_.request_stop();
        receiver_.close();
        if (worker_.joinable()) worker_.join();
    }
    channel::Receiver<LookMatchResult> receiver_;
    std::stop_source stop_;
    std::thread worker_;
};

// Starts a match on a thread of its own. When no thread can be started the
// pending match finds its channel closed.
PendingMatch start_look_match(LookMatchJob job);

}  // namespace orvan::matcher
