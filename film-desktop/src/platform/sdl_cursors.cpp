// The window half of the cursors: the open hand as an SDL cursor, drawn
// here in black and white (the classic two-colour form every X server and
// window system shows).

#include <SDL.h>
#include <imgui.h>

#include <array>
#include <cstdint>

#include "platform/cursors.h"

namespace orvan::platform::cursors {

namespace {

// '#' black, '.' white, ' ' clear; 16 × 16, the hot spot in the palm.
constexpr std::array<const char*, 16> OPEN_HAND = {
    "       ##       ",  //
    "   ## #..###    ",  //
    "  #..##..#..#   ",  //
    "  #..##..#..# # ",  //
    "   #..#..#..##.#",  //
    "   #..#..#..#..#",  //
    " ## #.......#..#",  //
    "#..##..........#",  //
    "#...#.........# ",  //
    " #............# ",  //
    "  #...........# ",  //
    "  #..........#  ",  //
    "   #.........#  ",  //
    "    #.......#   ",  //
    "     #......#   ",  //
    "     ########   ",  //
};

SDL_Cursor* open_hand() {
    static SDL_Cursor* cursor = [] {
        std::array<Uint8, 32> data{}, mask{};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const char c = OPEN_HAND[y][x];
                const int byte = y * 2 + x / 8;
                const auto bit = static_cast<Uint8>(0x80 >> (x % 8));
                if (c != ' ') mask[byte] |= bit;
                if (c == '#') data[byte] |= bit;
            }
        return SDL_CreateCursor(data.data(), mask.data(), 16, 16, 8, 8);
    }();
    return cursor;
}

bool holding = false;  // the toolkit was told to leave the pointer alone

}  // namespace

void apply_open_hand() {
    ImGuiIO& io = ImGui::GetIO();
    if (open_hand_wanted()) {
        if (SDL_Cursor* c = open_hand()) {
            io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
            if (SDL_GetCursor() != c) SDL_SetCursor(c);
            holding = true;
        }
    } else if (holding) {
        // The toolkit sets its own shape again as the next frame begins.
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
        holding = false;
    }
}

}  // namespace orvan::platform::cursors
