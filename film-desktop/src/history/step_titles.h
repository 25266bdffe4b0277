#pragma once
// What one step of the history changed, in the words of the history list:
// a title ("Look", "Film", "Exposure", …) and an optional detail ("Warm
// Sepia", "added", "+0.50", …). The first rule that applies wins: the look,
// the film in use, masks, spots, the settings (one slot by its row's label
// and value, several counted, curves and Point Color by kind), the camera
// back, framing, border, look B and its mix, the LUT.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "history/history.h"

namespace orvan::history {

struct StepTitle {
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const StepTitle&) const = default;
};

// How the settings rows name a slot and show its value; either may give
// nothing (a slot without a label, a row not laid out yet).
struct SlotWords {
    std::function<std::optional<std::string>(std::uint32_t slot)> label;
    std::function<std::optional<std::string>(std::uint32_t slot, float value)> value;
};

// The description of the step from `before` to `after`.
StepTitle describe_change(const EditState& before, const EditState& after, const SlotWords& words);

// The labels of the camera back's choices, by their stored number.
std::string process_label(Process p);
std::string filter_label(LensFilter f);
std::string effect_label(EffectFilter e);
std::string toner_label(Toner t);

}  // namespace orvan::history
