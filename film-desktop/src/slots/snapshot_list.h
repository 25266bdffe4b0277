#pragma once
// The snapshot list: the rows of the slots that hold versions, each
// recalled by a click and given a menu by a right-click (rename, save
// here, older versions, clear), and "+ Save the look" into the first empty
// slot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "slots/snapshot_menu.h"

namespace orvan {
class App;
struct Slots;
}  // namespace orvan

namespace orvan::slots {

// The rows and the save button; at most one action. A right-click opens
// the row's snapshot menu (snapshot_menu.h), whose name field edits
// `name`, kept by the caller between frames.
std::optional<Action> save_look_button(const Slots& slots, const std::string& current_look,
                                       std::uint64_t now, std::optional<NameBuffer>& name);

// Carries out an action on the application.
void carry_out(App& app, const Action& action);

// "SNAPSHOTS  {} / {}": the slots that hold a version, of all.
std::string snapshots_header(const Slots& slots);

// "SNAPSHOTS  {} / 8" with its body; carries out what it returns.
void snapshot_section(App& app);

// Seconds since 1970 by the system clock; 0 before then.
std::uint64_t unix_now();

}  // namespace orvan::slots
