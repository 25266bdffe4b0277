#pragma once
// Auto's work off the GUI thread. The search renders the photo some sixty
// times (more with a film stock), too slow for a frame, so a thread of its
// own runs it on copies and the frame update takes the answer back; the
// thread is joined when the job goes, and the job goes before the App.

#include <cstdint>
#include <expected>
#include <string>
#include <thread>

#include "edit/settings/params.h"
#include "platform/channel.h"

namespace orvan {

struct AutoJob {
    using Answer = std::expected<EditParams, std::string>;
    // What the search was given (look B blended in, the camera folded in):
    // the answer's changes are measured from it.
    EditParams passed;
    // The photo it was for; an answer for another is dropped.
    std::uint64_t generation = 0;
    channel::Receiver<Answer> receiver;
    std::jthread thread;  // last: joined before the receiver goes
};

// Auto's changes added into the user's settings (look A): exposure without
// a limit, highlights, shadows, whites, blacks and vibrance clamped to
// −1..1.
void add_auto_differences(EditParams& user, const EditParams& passed, const EditParams& found);

// "Auto: exposure +0.35 EV, highlights −12, …" for the settings after Auto.
std::string auto_status(const EditParams& s);

}  // namespace orvan
