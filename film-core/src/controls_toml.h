#pragma once
// The TOML form of the camera controls: the body of a look's `[camera]`
// table, six lines in field order, and its reader over a parsed value.

#include <span>
#include <string>

#include "controls.h"
#include "toml/toml_form.h"

namespace orvan::controls {

// The six keys in field order (also the order of the positional form).
std::span<const toml_form::FieldSpec> camera_fields();

// The body of a look's `[camera]` table, without its header.
std::string camera_controls_to_toml(const CameraControls& c);

}  // namespace orvan::controls
