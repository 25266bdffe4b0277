/*
 * Carries a look match from its job to its answer. start_look_match gives the job to a thread,
 * whose body calls look_match, and job.same_photo picks the pixel fit or the statistics fit there.
 * A refusal by the matcher comes back as Failed with its text, a fit as Matched. The stop token
 * goes into each fitting call, and the result returns over the channel.
 */
#include "matcher/worker.h"

#include <new>
#include <system_error>
#include <thread>

#include "edit/analysis/look_match.h"

namespace orvan::matcher {

namespace {

// The size the different-photo mode takes the reference's statistics at.
constexpr std::uint32_t REFERENCE_SIDE = 96;

LookMatchResult same_photo(const LookMatchJob& job, std::stop_token stop) {
    auto fitted = look_match::match_edited(job.photo, *job.reference, job.settings, job.controls,
                                           job.stock.get(), stop);
    if (!fitted) return Failed{fitted.error()};
    Matched m;
    m.settings = {fitted->settings, fitted->before, fitted->after, fitted->closer};
    auto lut = look_match::match_lut(job.photo, *job.reference, job.settings, job.controls,
                                     job.stock.get(), job.title, stop);
    // A LUT that cannot be made does not fail the match: its error text becomes the LUT part
    // beside the fitted settings.
    if (lut)
        m.lut = FittedLut{std::move(lut->lut), lut->settings,  lut->whole,
                          lut->learned,        lut->unlearned, lut->unlearned_share};
    else
        m.lut = std::move(lut.error());
    return m;
}

LookMatchResult different_photo(const LookMatchJob& job, std::stop_token stop) {
    auto stats = look_match::reference_stats(job.reference->downscale(REFERENCE_SIDE));
    if (!stats) return Failed{stats.error()};
    auto fitted = look_match::match_reference(job.photo, *stats, job.settings, job.controls,
                                              job.stock.get(), stop);
    if (!fitted) return Failed{fitted.error()};
    Matched m;
    m.settings = {fitted->settings, fitted->before, fitted->after, fitted->closer};
    return m;
}

}  // namespace

LookMatchResult look_match(const LookMatchJob& job, std::stop_token stop) {
    if (!job.reference) return Failed{std::string(look_match::EMPTY_REFERENCE)};
    try {
        LookMatchResult r = job.same_photo ? same_photo(job, stop) : different_photo(job, stop);
        // Filled here for both modes, from the job's settings to the fitted ones.
        if (auto* m = std::get_if<Matched>(&r))
            m->changes = look_match::describe(job.settings, m->settings.settings);
        return r;
    } catch (const std::bad_alloc&) {
        // An exception leaving a thread's function would end the program, so running out of memory
        // becomes an ordinary failure.
        return Failed{"not enough memory for the match"};
    }
}

void look_match_thread(LookMatchJob job, channel::Sender<LookMatchResult> result,
                       std::stop_token stop) {
    LookMatchResult r = look_match(job, stop);
    job = LookMatchJob{};  // the photo copy and the shared handles go before the send
    (void)result.send(std::move(r));
}

PendingMatch start_look_match(LookMatchJob job) {
    auto [tx, rx] = channel::make<LookMatchResult>();
    std::stop_source stop;
    std::thread worker;
    try {
        worker = std::thread(look_match_thread, std::move(job), std::move(tx), stop.get_token());
    } catch (const std::system_error&) {
        // No thread: the channel is found closed.
    }
    // If no thread started, `worker` is still empty and not joinable, so dropping the pending
    // match waits for nothing.
    return PendingMatch(std::move(rx), std::move(stop), std::move(worker));
}

}  // namespace orvan::matcher
