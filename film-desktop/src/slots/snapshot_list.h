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

namespace orvan {
class App;
struct Slots;
}  // namespace orvan

namespace orvan::slots {

struct Save {
    std::size_t slot = 0;
};
struct Recall {
    std::size_t slot = 0, version = 0;
};
struct Rename {
    std::size_t slot = 0;
    std::string name;
};
struct Clear {
    std::size_t slot = 0;
};
using Action = std::variant<Save, Recall, Rename, Clear>;

// The right-click menu of slot `slot` (an open popup): its heading, the
// name field, save here, the versions with their ages, clear.
std::optional<Action> snapshot_panel(const Slots& slots, std::size_t slot, std::uint64_t now);

// The rows and the save button; at most one action.
std::optional<Action> save_look_button(const Slots& slots, const std::string& current_look,
                                       std::uint64_t now);

// Carries out an action on the application.
void carry_out(App& app, const Action& action);

// "SNAPSHOTS  {} / {}": the slots that hold a version, of all.
std::string snapshots_header(const Slots& slots);

// "SNAPSHOTS  {} / 8" with its body; carries out what it returns.
void snapshot_section(App& app);

// Seconds since 1970 by the system clock; 0 before then.
std::uint64_t unix_now();

}  // namespace orvan::slots
