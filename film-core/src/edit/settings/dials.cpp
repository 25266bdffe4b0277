/*
 * Turns camera-dial positions into changes to a copy of the edit settings, and into stepped
 * positions, labels and test-strip variants. CameraControls::apply is the main path: it runs the
 * folds one after another on a single EditParams, and each adds to or scales what the earlier ones
 * left there. Both tone helpers go through add_tone, so the process, expired and toner folds build
 * up one shadow tone instead of replacing each other's. Enum values serve as table indices, so the
 * lookups check the number first and treat an unknown one as entry 0.
 */
#include "edit/settings/dials.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "edit/settings/params.h"
#include "support/numeric.h"

namespace orvan {
namespace controls {
namespace {

// Wider arithmetic for every sum of a stored value and a step count, so no
// input can overflow.
std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return std::clamp(v, lo, hi);
}

// One row of the filter table: the share of red, green and blue light let through, and the text on
// the dial.
struct Filter {
    Rgb transmission;
    std::string_view label;
};
// Indexed by the numeric value of LensFilter, not by the position in FILTER_DIAL. The zeros in row
// 0 never reach the arithmetic, because transmission() returns nothing for index 0; the row
// supplies the label for no filter and for unknown values.
constexpr std::array<Filter, 10> FILTERS = {{
    {{0, 0, 0}, "\u2014"},
    {{1, 0.92f, 0.3f}, "Y8"},
    {{1, 0.45f, 0.04f}, "O21"},
    {{1, 0.06f, 0.01f}, "R25"},
    {{0.3f, 1, 0.4f}, "G11"},
    {{1, 0.93f, 0.8f}, "81A"},
    {{0.03f, 0.18f, 1}, "B47"},
    {{1, 0.78f, 0.4f}, "85"},
    {{0.5f, 0.72f, 1}, "80A"},
    {{1, 0.68f, 0.88f}, "FLD"},
}};
constexpr std::array<std::string_view, 4> PROCESS_LABELS = {"N", "BB", "XP", "RS"};
constexpr std::array<std::string_view, 6> EFFECT_LABELS = {"\u2014", "POL",     "GND1",
                                                           "GND2",   "M\u00bc", "M1"};
// Its size is also the bound fold_toner uses to recognise a toner, so a new toner needs a label
// here before its fold can run.
constexpr std::array<std::string_view, 5> TONER_LABELS = {"\u2014", "SEP", "SEL", "AU", "CYAN"};
constexpr std::array<float, 6> AGE_FACTOR = {0, 0.15f, 0.3f, 0.5f, 0.75f, 1.0f};
// Kept ascending: rated_iso replaces its best match only on a strictly smaller distance, so this
// order is what makes a tie go to the smaller value.
constexpr std::array<int, 40> ISO_SERIES = {
    3,    4,    5,    6,    8,    10,   12,   16,    20,    25,    32,    40,   50,   64,
    80,   100,  125,  160,  200,  250,  320,  400,   500,   640,   800,   1000, 1250, 1600,
    2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600};

// Gives the raw number without checking it, so callers must bound or wrap it before they index a
// table.
template <class E>
std::size_t index_of(E e) {
    return static_cast<std::size_t>(e);
}

void shadow_tone(EditParams& p, float hue, float amount) {
    // add_tone takes its arguments by value and returns a pair, so the old hue and strength are
    // both read before either is overwritten.
    std::tie(p.shadow_hue, p.shadow_strength) =
        add_tone(p.shadow_hue, p.shadow_strength, hue, amount);
}
void highlight_tone(EditParams& p, float hue, float amount) {
    std::tie(p.highlight_hue, p.highlight_strength) =
        add_tone(p.highlight_hue, p.highlight_strength, hue, amount);
}

void fold_filter(EditParams& p, LensFilter f) {
    const auto t = transmission(f);
    if (!t) return;
    const auto [r, g, b] = *t;
    const float d = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float lr = std::log2(r / d), lg = std::log2(g / d), lb = std::log2(b / d);
    p.metered_ev += (lr + lb) / 2.0f;
    p.temperature += lr - lb;
    p.tint += (lr + lb) / 2.0f - lg;
}

// Contrast and saturation are multiplied and the rest is added, so the user's own settings stay
// underneath. A value without a case changes nothing.
void fold_process(EditParams& p, Process process) {
    switch (process) {
        case Process::bleach_bypass:
            p.contrast *= 1.3f;
            p.saturation *= 0.45f;
            p.shadows += -0.1f;
            p.highlights += 0.1f;
            break;
        case Process::cross_process:
            p.temperature += 0.08f;
            p.tint += -0.12f;
            p.contrast *= 1.3f;
            p.saturation *= 1.2f;
            shadow_tone(p, 220, 0.35f);
            highlight_tone(p, 65, 0.3f);
            break;
        case Process::redscale:
            // The colour-filter fold of a transmission of (1, 0.42, 0.1).
            p.metered_ev += -0.7181133f;
            p.temperature += 3.3219283f;
            p.tint += -0.4094252f;
            p.contrast *= 1.1f;
            shadow_tone(p, 15, 0.2f);
            break;
        default:
            break;
    }
}

void fold_effect(EditParams& p, EffectFilter e) {
    switch (e) {
        case EffectFilter::polarizer:
            p.blue.saturation += 0.3f;
            p.blue.luminance += -0.7f;
            p.aqua.saturation += 0.2f;
            p.aqua.luminance += -0.4f;
            p.green.saturation += 0.15f;
            p.saturation *= 1.08f;
            break;
        case EffectFilter::grad_nd_1:
            p.grad_nd_stops += 1;
            break;
        case EffectFilter::grad_nd_2:
            p.grad_nd_stops += 2;
            break;
        case EffectFilter::mist_quarter:
            p.diffusion_amount += 0.3f;
            break;
        case EffectFilter::mist_1:
            p.diffusion_amount += 1;
            break;
        default:
            break;
    }
}

void fold_toner(EditParams& p, Toner t) {
    // Must come before saturation is cleared, or no toner and unknown values would turn the
    // picture monochrome.
    if (index_of(t) == 0 || index_of(t) >= TONER_LABELS.size()) return;
    // Assigned, not scaled, so a toner drops the saturation setting whatever the earlier folds
    // made of it.
    p.saturation = 0;
    switch (t) {
        case Toner::sepia:
            shadow_tone(p, 28, 1.2f);
            highlight_tone(p, 38, 0.8f);
            break;
        case Toner::selenium:
            p.contrast *= 1.05f;
            p.shadows += -0.1f;
            shadow_tone(p, 330, 0.7f);
            break;
        case Toner::gold:
            shadow_tone(p, 218, 0.6f);
            highlight_tone(p, 205, 0.35f);
            break;
        case Toner::cyanotype:
            p.contrast *= 0.9f;
            p.fade += 0.15f;
            shadow_tone(p, 212, 1.8f);
            highlight_tone(p, 200, 0.9f);
            break;
        default:
            break;
    }
}

std::size_t dial_position(LensFilter f) {
    for (std::size_t i = 0; i < FILTER_DIAL.size(); ++i)
        if (FILTER_DIAL[i] == f) return i;
    return 0;  // an unknown value counts as none
}

}  // namespace

}  // namespace controls

bool CameraControls::is_default() const { return *this == CameraControls{}; }

// Leaves the input alone and returns the folded copy. The order of the folds matters to the tones:
// add_tone carries on the sum of strengths, not the length of the summed vector, so adding the
// same tones in another order can end on another hue. A rating of 2 thirds adds about 0.67 push
// stops.
EditParams CameraControls::apply(const EditParams& settings) const {
    using namespace controls;
    EditParams p = settings;
    p.push_pull_stops += static_cast<float>(rating_thirds) / 3.0f;
    fold_filter(p, filter);
    fold_process(p, process);
    apply_expired(p, expired);
    fold_effect(p, effect);
    fold_toner(p, toner);
    return p;
}

namespace controls {

void apply_expired(EditParams& p, std::uint8_t index) {
    // Index 3 gives k = 0.5, which adds 0.2 fade and multiplies contrast by 0.875 and saturation
    // by 0.825.
    const float k = AGE_FACTOR[std::min<std::size_t>(index, AGE_FACTOR.size() - 1)];
    if (k == 0) return;
    p.fade += 0.4f * k;
    p.contrast *= 1.0f - 0.25f * k;
    p.saturation *= 1.0f - 0.35f * k;
    p.highlights += -0.15f * k;
    p.temperature += 0.08f * k;
    p.tint += 0.1f * k;
    shadow_tone(p, 320, 0.4f * k);
    // The grain added depends on whether film_amount is in use: at k = 0.5 it is 0.15 with film
    // and 0.0325 without.
    p.grain_amount += (p.film_amount != 0.0f ? 0.3f : 0.065f) * k;
    p.grain_size *= 1.0f + 0.25f * k;
}

LensFilter next_on_dial(LensFilter f) {
    return FILTER_DIAL[(dial_position(f) + 1) % FILTER_DIAL.size()];
}

LensFilter previous_on_dial(LensFilter f) {
    // The size is added before 1 is taken away because the position is unsigned and must not drop
    // below 0: position 0 becomes (0 + 10 - 1) % 10 = 9, the last filter.
    return FILTER_DIAL[(dial_position(f) + FILTER_DIAL.size() - 1) % FILTER_DIAL.size()];
}

Process stepped(Process p, std::int32_t steps) {
    // Capped before the step as well as after, so an unknown value steps from the last process:
    // 200 stepped by -1 gives 2.
    const std::int64_t v = std::min<std::int64_t>(index_of(p), 3);
    return static_cast<Process>(clamp64(v + steps, 0, 3));
}

EffectFilter stepped(EffectFilter e, std::int32_t steps) {
    const std::int64_t sum = static_cast<std::int64_t>(index_of(e)) + steps;
    // The remainder takes the sign of the sum, so it is shifted up and reduced again: 0 stepped by
    // -1 gives -1, then 5. An unknown value wraps too, 8 with no steps becoming 2.
    return static_cast<EffectFilter>(((sum % 6) + 6) % 6);
}

Toner stepped(Toner t, std::int32_t steps) {
    const std::int64_t v = std::min<std::int64_t>(index_of(t), 4);
    return static_cast<Toner>(clamp64(v + steps, 0, 4));
}

std::uint8_t expired_stepped(std::uint8_t index, std::int32_t steps) {
    // Capped only after the sum, unlike process and toner: 200 stepped by -1 lands on 5, not 4.
    return static_cast<std::uint8_t>(clamp64(std::int64_t{index} + steps, 0, 5));
}

std::int32_t rating_stepped(std::int32_t thirds, std::int32_t steps) {
    return clamp_rating(std::int64_t{thirds} + steps);
}

std::int32_t test_strip_first_rating(std::int32_t thirds) {
    // Puts the current rating in the middle where there is room: 0 starts at -3 and runs to 3.
    // Near an end the strip shifts instead, so 9 starts at 3 and is the last of the seven.
    return static_cast<std::int32_t>(clamp64(std::int64_t{thirds} - 3, -6, 3));
}

std::optional<Rgb> transmission(LensFilter f) {
    const std::size_t i = index_of(f);
    // Row 0 holds zeros, which would send fold_filter into 0 / 0, so no filter has to be told
    // apart from a real transmission.
    if (i == 0 || i >= FILTERS.size()) return std::nullopt;
    return FILTERS[i].transmission;
}

// Compares logarithms, so nearness is measured in stops: box 400 with 2 thirds aims at about 635
// and gives 640. A box ISO of 0 has a logarithm of minus infinity, which the clamp raises to 0,
// giving 3.
float rated_iso(std::int32_t thirds, float box_iso) {
    // Distances in stops, the target held a little beyond both ends of the
    // series (1 to 65536), so a rating far outside it still finds its end.
    const float target =
        std::clamp(std::log2(box_iso) + static_cast<float>(thirds) / 3.0f, 0.0f, 16.0f);
    int best = ISO_SERIES[0];
    float best_distance = std::fabs(std::log2(static_cast<float>(best)) - target);
    for (int v : ISO_SERIES) {
        const float d = std::fabs(std::log2(static_cast<float>(v)) - target);
        if (d < best_distance) {
            best = v;
            best_distance = d;
        }
    }
    return static_cast<float>(best);
}

std::string rating_label(std::int32_t thirds) {
    if (thirds == 0) return "box";
    const std::string_view sign = thirds < 0 ? "\u2212" : "+";
    // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart in 32 bits.
    const std::int64_t n = thirds < 0 ? -std::int64_t{thirds} : std::int64_t{thirds};
    const std::int64_t whole = n / 3;
    const std::string_view fraction = n % 3 == 0 ? "" : (n % 3 == 1 ? "\u2153" : "\u2154");
    // Whole stops are left out when they are 0: -4 reads as minus 1⅓, but -1 as minus ⅓ with no
    // leading 0.
    if (whole != 0) return fmt::format("{}{}{}", sign, whole, fraction);
    return fmt::format("{}{}", sign, fraction);
}

std::string expired_label(std::uint8_t index) {
    const std::size_t i = std::min<std::size_t>(index, EXPIRED_YEARS.size() - 1);
    if (i == 0) return "fresh";
    return fmt::format("{} yrs", EXPIRED_YEARS[i]);
}

std::string_view short_label(LensFilter f) {
    const std::size_t i = index_of(f);
    return FILTERS[i < FILTERS.size() ? i : 0].label;
}
std::string_view short_label(Process p) {
    const std::size_t i = index_of(p);
    return PROCESS_LABELS[i < PROCESS_LABELS.size() ? i : 0];
}
std::string_view short_label(EffectFilter e) {
    const std::size_t i = index_of(e);
    return EFFECT_LABELS[i < EFFECT_LABELS.size() ? i : 0];
}
std::string_view short_label(Toner t) {
    const std::size_t i = index_of(t);
    return TONER_LABELS[i < TONER_LABELS.size() ? i : 0];
}

}  // namespace controls

// The rating text pairs the nearest series value with the offset, so box 400 with 2 thirds reads
// "640 +⅔". A dial value without a case gives an empty string.
std::string CameraControls::dial_label(CameraDial dial, float box_iso) const {
    using namespace controls;
    const CameraControls& c = *this;
    switch (dial) {
        case CameraDial::rating: {
            const float iso = std::round(rated_iso(c.rating_thirds, box_iso));
            return fmt::format("{} {}", numeric::saturate<long>(iso),
                               rating_label(c.rating_thirds));
        }
        case CameraDial::filter:
            return std::string(short_label(c.filter));
        case CameraDial::process:
            return std::string(short_label(c.process));
        case CameraDial::expired:
            return expired_label(c.expired);
        case CameraDial::effect:
            return std::string(short_label(c.effect));
        case CameraDial::toner:
            return std::string(short_label(c.toner));
    }
    return {};
}

// Each entry copies all the controls and changes one dial, so the other positions carry through
// the strip. first_rating matters only to the rating dial, and a start above 3 repeats the top
// rating at the end. Filters follow dial order, the other enumerations their numeric order.
std::vector<CameraControls> CameraControls::test_strip(CameraDial dial,
                                                       std::int32_t first_rating) const {
    using namespace controls;
    const CameraControls& c = *this;
    std::vector<CameraControls> strip;
    auto with = [&](auto set) {
        CameraControls copy = c;
        set(copy);
        strip.push_back(copy);
    };
    switch (dial) {
        case CameraDial::rating:
            // The 64-bit counter widens first_rating + i, so the sum cannot overflow before
            // clamp_rating sees it.
            for (std::int64_t i = 0; i < 7; ++i)
                with([&](CameraControls& x) { x.rating_thirds = clamp_rating(first_rating + i); });
            break;
        case CameraDial::filter:
            for (LensFilter f : FILTER_DIAL) with([&](CameraControls& x) { x.filter = f; });
            break;
        case CameraDial::process:
            for (std::uint8_t i = 0; i < 4; ++i)
                with([&](CameraControls& x) { x.process = static_cast<Process>(i); });
            break;
        case CameraDial::expired:
            for (std::uint8_t i = 0; i < 6; ++i) with([&](CameraControls& x) { x.expired = i; });
            break;
        case CameraDial::effect:
            for (std::uint8_t i = 0; i < 6; ++i)
                with([&](CameraControls& x) { x.effect = static_cast<EffectFilter>(i); });
            break;
        case CameraDial::toner:
            for (std::uint8_t i = 0; i < 5; ++i)
                with([&](CameraControls& x) { x.toner = static_cast<Toner>(i); });
            break;
    }
    return strip;
}

namespace controls {

// Adds the tones as vectors for the hue but sums the strengths plainly: hue 0 and hue 90, both at
// strength 1, give hue 45 at strength 2, not 1.41.
std::pair<float, float> add_tone(float hue, float strength, float target_hue, float amount) {
    if (amount == 0.0f) return {hue, strength};
    // With no strength the old hue means nothing, so the new tone is taken whole.
    if (strength == 0.0f) return {target_hue, amount};
    constexpr float rad = 3.14159265358979f / 180.0f;
    const float x = strength * std::cos(hue * rad) + amount * std::cos(target_hue * rad);
    const float y = strength * std::sin(hue * rad) + amount * std::sin(target_hue * rad);
    float h = hue;
    // Tones that cancel exactly have no direction, so the old hue stays.
    if (x != 0.0f || y != 0.0f) {
        h = std::fmod(std::atan2(y, x) / rad, 360.0f);
        // atan2 gives angles from -180 to 180, so -30 becomes 330.
        if (h < 0.0f) h += 360.0f;
        if (h >= 360.0f) h = 0.0f;  // a hair below 0 rounds up to 360
    }
    return {h, strength + amount};
}

}  // namespace controls
}  // namespace orvan
