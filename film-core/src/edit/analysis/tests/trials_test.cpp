// Trial renders made on several threads at once, as look matching's fit
// makes them: each is the render one at a time gives, bit for bit, also
// for settings that read the photo map the renderer keeps (and one whose
// metering asks for another map, among them).

#include "edit/analysis/trials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edit/analysis/tests/pictures.h"
#include "edit/settings/params.h"
#include "parallel.h"

namespace orvan {
namespace {

TEST(TrialRenderer, RendersSideBySideAreTheOnesMadeOneAtATime) {
    const LinearImage photo = pictures::painted(120, 80, [](float u, float v) {
        const float ripple = 0.1f * std::sin(40 * u) * std::cos(25 * v);
        return Rgb{0.05f + 0.6f * u + ripple, 0.04f + 0.5f * v, 0.03f + 0.4f * (1 - u) * v};
    });
    std::vector<EditParams> trials(96);
    for (std::size_t i = 0; i < trials.size(); ++i) {
        EditParams& p = trials[i];
        const float t = static_cast<float>(i) / static_cast<float>(trials.size());
        p.exposure_ev = -0.5f + t;
        p.clarity = 0.4f * t;  // reads the photo map
        p.shadows = 0.3f - 0.5f * t;
        p.highlights = -0.4f * t;
        if (i % 3 == 1) p.metered_ev = 0.5f;  // another map for these
    }
    const trials::Renderer alone(photo, nullptr, nullptr);
    std::vector<LinearImage> one_at_a_time;
    for (const EditParams& p : trials) one_at_a_time.push_back(alone.render(p));

    const trials::Renderer shared(photo, nullptr, nullptr);
    std::vector<LinearImage> side_by_side(trials.size());
    parallel::chunks(trials.size(), 1, [&](std::size_t i, std::size_t) {
        side_by_side[i] = shared.render(trials[i]);
    });
    for (std::size_t i = 0; i < trials.size(); ++i)
        EXPECT_EQ(side_by_side[i].pixels, one_at_a_time[i].pixels) << "trial " << i;
}

}  // namespace
}  // namespace orvan
