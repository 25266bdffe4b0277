#pragma once
// The look menu's names: the file a look is baked into.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

// The side of a LUT baked by "Save as LUT…".
inline constexpr std::uint32_t LUT_SIDE = 33;

namespace look_menu_names {

// "{}.cube" from the look's name (trimmed; "Orvan look" when empty): A–Z
// lowered, a–z and 0–9 kept, any other character one '_'.
std::string lut_file_name(std::string_view look_name);

}  // namespace look_menu_names
}  // namespace orvan
