#pragma once
// A running sum of floats that carries its own rounding error (compensated
// summation). A sliding window's plain running sum gathers one rounding
// error per step, so far down a long line its sum has walked away from the
// window's; this one stays within about one rounding of it, whatever the
// line's length. The GPU's sliding windows take the same steps in the same
// order (running_add in the shaders), so both renders round alike.

namespace orvan::numeric {

// One step of the compensated sum kept in `sum` and `carry`: for sums laid
// out as separate arrays, whose lanes then go through vector units together.
[[gnu::always_inline]] inline void running_add(float& sum, float& carry, float v) noexcept {
    const float y = v - carry;
    const float t = sum + y;
    carry = (t - sum) - y;
    sum = t;
}

struct RunningSum {
    float sum = 0.0f;
    float carry = 0.0f;

    void add(float v) noexcept { running_add(sum, carry, v); }
};

}  // namespace orvan::numeric
