#pragma once
// The two characteristic curves from which every density of the film model
// comes. Densities are log10 of opacity; log_h is log10 exposure relative to
// middle grey.

#include <expected>
#include <string>
#include <string_view>

namespace orvan {

struct ChannelCurve {
    float dmin = 0;
    float dmax = 0;
    float gamma = 0;
    float midpoint = 0;
    float shadow_softness = 0;
    float highlight_softness = 0;

    bool operator==(const ChannelCurve&) const = default;

    // Gamma times max(f, 0.2) and a new dmax, turning about the straight
    // part's density at middle grey.
    ChannelCurve reshaped(float f, float new_dmax) const;
    // The dye (density above dmin) multiplied by k at every exposure.
    ChannelCurve dye_scaled(float k) const;

    // The stock-file checks of one layer curve (stock_check.cpp); the
    // message begins with `name` ("red", "paper.blue"...).
    std::expected<void, std::string> check(std::string_view name) const;
};

namespace curve {

// s × ln(1 + e^(x/s)), or x once x/s > 20.
float softplus(float x, float s);
// The dye above the low end, shared by both curves.
float dye_amount(float log_h, const ChannelCurve& c);
// A slide layer: densest where it got the least light.
float film_curve(float log_h, const ChannelCurve& c);
// A negative or paper layer: densest where it got the most light.
float negative_curve(float log_h, const ChannelCurve& c);
// 10^(−density).
float density_to_light(float density);

}  // namespace curve
}  // namespace orvan
