#pragma once
// The export dialog's two option sections: "Format" (the file kind and the
// JPEG quality) and "Size" (regular, smaller to a long edge, bigger by a
// factor, and a line saying what the export will produce). Both edit the
// App's export settings in place, once a frame while the dialog is open;
// neither touches the photo's settings or asks for a render.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "persist/session.h"

namespace orvan {
class App;
}

namespace orvan::dialogs {

// One selectable button of a row of choices: its label, the value it sets
// and its hover text (none when empty).
template <class T>
struct ExportChoice {
    std::string_view label;
    T value;
    std::string_view hover;
};
// The file kinds, their hover texts the kinds' descriptions.
inline constexpr std::array<ExportChoice<FileKind>, 3> EXPORT_FILE_KINDS = {{
    {"JPEG", FileKind::jpeg, "For sharing and most printing: small files that open everywhere."},
    {"PNG · 16-bit", FileKind::png, "Nothing lost, large files. For editing further."},
    {"TIFF · 16-bit", FileKind::tiff,
     "Nothing lost, the largest files. For print shops and other editors."},
}};

void export_format_section(App& app);
// `several`: the dialog exports several photos or the bag.
void export_size_section(App& app, bool several);
// The long edge's field: dragged 8 pixels a point, or typed into after a
// single click (without a drag), kept within 320..20000.
void long_edge_field(std::uint32_t& long_edge);

// The size section's hint, from the settings as they stand. For one photo:
// its decoded size, framing and border (its printed speed set) give
// "{} × {} pixels · prints to {} × {} cm" at the density exports are
// written with (kPrintPixelsPerInch), with a
// second line when the size asked for cannot be had.
std::string export_size_hint(const ExportSettings& settings, bool several,
                             std::array<std::uint32_t, 2> photo_size, const Framing& framing,
                             const Border& border);

}  // namespace orvan::dialogs
