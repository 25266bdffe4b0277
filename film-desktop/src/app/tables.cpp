/*
 * Turns expiry and toner indices into text by clamped table lookups, and filters a frame's key
 * events down to snapshot slots.
 */
#include "app/tables.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <algorithm>

namespace orvan::tables {

std::vector<std::string> expired_year_labels(std::uint8_t first, std::uint8_t last) {
    std::vector<std::string> out;
    // The counter is wider than `last`, so the loop still ends when `last` is 255; 3 to 7 gives
    // 10, 20, 40, 40, 40.
    for (unsigned i = first; i <= last; ++i)
        out.push_back(std::to_string(EXPIRED_YEARS[std::min(i, 5u)]));
    return out;
}

std::vector<std::string> toner_codes(std::span<const std::uint8_t> toners) {
    std::vector<std::string> out;
    out.reserve(toners.size());
    for (std::uint8_t t : toners) out.emplace_back(TONER_CODES[std::min<std::uint8_t>(t, 4)]);
    return out;
}

std::vector<SnapshotKey> snapshot_key_presses(const platform::Frame& frame) {
    std::vector<SnapshotKey> out;
    for (const auto& e : frame.events) {
        const auto* k = std::get_if<platform::KeyEvent>(&e);
        if (!k || !k->pressed || k->repeat) continue;
        if (k->mods & (platform::alt | platform::ctrl | platform::super)) continue;
        int digit = 0;
        // A known physical key decides alone: if it lies outside the digit row, the logical key is
        // not consulted, so the keypad's digits give nothing here.
        if (k->physical != SDL_SCANCODE_UNKNOWN) {
            if (k->physical >= SDL_SCANCODE_1 && k->physical <= SDL_SCANCODE_8)
                digit = k->physical - SDL_SCANCODE_1 + 1;
        } else if (k->logical >= SDLK_1 && k->logical <= SDLK_8) {
            digit = k->logical - SDLK_1 + 1;
        }
        if (digit)
            out.push_back({static_cast<std::uint8_t>(digit - 1), (k->mods & platform::shift) != 0});
    }
    return out;
}

}  // namespace orvan::tables
