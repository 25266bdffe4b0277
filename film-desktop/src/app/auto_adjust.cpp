// Auto: exposure, highlights, shadows, whites, blacks and vibrance from the
// photo as it renders on its film, added to the user's own settings.

#include "app/auto_adjust.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "edit/analysis/auto.h"

namespace orvan {

void add_auto_differences(EditParams& user, const EditParams& passed, const EditParams& found) {
    user.exposure_ev += found.exposure_ev - passed.exposure_ev;
    for (float EditParams::*f : {&EditParams::shadows, &EditParams::highlights, &EditParams::whites,
                                 &EditParams::blacks, &EditParams::vibrance})
        user.*f = std::clamp(user.*f + (found.*f - passed.*f), -1.0f, 1.0f);
}

std::string auto_status(const EditParams& s) {
    // + 0 turns a negative zero (a rounded tiny change) into "+0", not "-0".
    const auto whole = [](float v) { return v * 100 + 0.0f; };
    return fmt::format(
        "Auto: exposure {:+.2f} EV, highlights {:+.0f}, shadows {:+.0f}, whites {:+.0f}, blacks "
        "{:+.0f} (Ctrl+Z takes it back)",
        s.exposure_ev + 0.0f, whole(s.highlights), whole(s.shadows), whole(s.whites),
        whole(s.blacks));
}

bool App::auto_running() const { return auto_job.has_value(); }

void App::auto_adjust() {
    if (auto_job) return;  // one search at a time; its answer is on its way
    const LinearImage* image = framed_image ? &*framed_image : preview ? &*preview : nullptr;
    if (!image) return;
    const render::RenderSettings effective = effective_settings();
    // The search works on a copy of at most this size: make only that copy here.
    LinearImage small = image->downscale(automatic::ANALYSIS_SIZE);
    auto [tx, rx] = channel::make<AutoJob::Answer>();
    auto_job.emplace();
    auto_job->passed = effective.params;
    auto_job->generation = generation;
    auto_job->receiver = std::move(rx);
    auto_job->thread =
        std::jthread([small = std::move(small), params = effective.params, stock = effective.stock,
                      lut = effective.lut, tx = std::move(tx), waker = services.waker]() mutable {
            (void)tx.send(automatic::auto_settings(small, params, lut.get(), stock.get()));
            if (waker) waker->wake();
        });
}

void App::drain_auto() {
    if (!auto_job) return;
    AutoJob::Answer answer;
    switch (auto_job->receiver.try_receive(answer)) {
        case channel::Got::empty:
            return;
        case channel::Got::closed:
            status = "Auto stopped unexpectedly";
            break;
        case channel::Got::value:
            if (auto_job->generation != generation) break;  // another photo since
            if (!answer) {
                status = fmt::format("Auto did not work: {}", answer.error());
                break;
            }
            add_auto_differences(settings, auto_job->passed, *answer);
            needs_render = true;
            status = auto_status(settings);
            break;
    }
    auto_job.reset();
}

}  // namespace orvan
