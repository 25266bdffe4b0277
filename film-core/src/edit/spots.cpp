/*
 * Translates spot kinds to names and back; names must match exactly, case included, and an unknown
 * one yields nullopt.
 */
#include "edit/spots.h"

namespace orvan::spots {

std::string_view kind_name(Spot::Kind kind) noexcept {
    return kind == Spot::Kind::Clone ? "clone" : "heal";
}

std::optional<Spot::Kind> kind_from_name(std::string_view name) noexcept {
    if (name == "heal") return Spot::Kind::Heal;
    if (name == "clone") return Spot::Kind::Clone;
    return std::nullopt;
}

}  // namespace orvan::spots
