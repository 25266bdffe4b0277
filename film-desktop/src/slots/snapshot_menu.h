#pragma once
// The snapshot menu: the context menu of a snapshot slot's chip. It names
// the slot, lets the user rename it, save the current look into it, go
// back to one of its saved versions or clear it. It only reports what was
// asked for, at most one action a frame; the chip's owner carries it out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvan {
struct Slot;
struct Version;
}  // namespace orvan

namespace orvan::slots {

struct Save {
    std::size_t slot = 0;
    bool operator==(const Save&) const = default;
};
struct Recall {
    std::size_t slot = 0, version = 0;
    bool operator==(const Recall&) const = default;
};
struct Rename {
    std::size_t slot = 0;
    std::string name;
    bool operator==(const Rename&) const = default;
};
struct Clear {
    std::size_t slot = 0;
    bool operator==(const Clear&) const = default;
};
using Action = std::variant<Save, Recall, Rename, Clear>;

// The text being edited in the name field and the slot it belongs to; kept
// by the caller between frames (and past the menu's closing). Refilled
// with the slot's stored name when absent or another slot's.
struct NameBuffer {
    std::string text;
    std::size_t slot = 0;
};

// A version's row: "● " when its look is the one on screen (else three
// spaces), its source (every trailing ".toml" removed, "_" shown as a
// space; "your look" when empty) and its age, joined as "{}{} · {}".
std::string version_label(const Version& version, std::string_view current_look, std::uint64_t now);

// The menu of slot `slot` (0..7), inside an open pop-up; a click that acts
// closes it.
void snapshot_panel(std::size_t slot, const Slot& contents, std::optional<NameBuffer>& buffer,
                    std::optional<Action>& action, std::string_view current_look,
                    std::uint64_t now);

}  // namespace orvan::slots
