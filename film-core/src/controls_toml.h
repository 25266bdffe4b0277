#pragma once
// The TOML form of the camera controls: the body of a look's `[camera]`
// table, six lines in field order, and its reader over a parsed value.

#include <string>

#include "controls.h"
#include "edit/toml_form.h"

namespace orvan::controls {

// The six keys in field order (also the order of the positional form).
inline constexpr std::array<std::string_view, 6> CAMERA_KEYS = {
    "rating_thirds", "filter", "process", "expired", "effect", "toner",
};

// Hands the six keys to the writer in field order, into its current table.
void serialize(const CameraControls& c, toml_form::Writer& w);

// The body of the `[camera]` table, without its header.
std::string to_toml(const CameraControls& c);

// Reads the value of a look's `camera` key: a table (keys missing keep their
// defaults) or the positional array. The rating and the expiry index are
// brought within the dials' ranges (-6..9 thirds, index 0..5), so a file can
// never carry a value the dial tables cannot hold.
toml_form::Result<CameraControls> deserialize_table(const toml_form::Value& value);

}  // namespace orvan::controls
