#pragma once
// The two arrangements of the section bodies: the desktop's stack of twelve
// foldable sections (`page`), each under its header with the change dot and
// RESET, and the phone's page-by-page inspector (`camera_section` draws the
// page `App::inspector_page` names, `page_tabs` a row of its tabs). Both
// edit the application object in place; a change asks for a render.

#include <functional>
#include <span>

#include "app/develop/pages.h"
#include "controls.h"
#include "edit/settings/params.h"

namespace orvan {
class App;
}

namespace orvan::develop {

// The section stack, in section order, against the look's own settings and
// camera controls (the look baseline's). A header click takes effect for
// the body from the next frame; a RESET applies at once.
void page(App& app, const EditParams& own, const CameraControls& own_camera);

// The page `App::inspector_page` names (CAMERA for a value past LOOKS);
// true when anything changed.
bool camera_section(App& app);

// One row of page tabs, each `width` × `height`, `gap` apart; a click makes
// that page current. A name wider than its tab less TAB_PADDING at each
// side ends in "…", the whole name as hover text.
void page_tabs(App& app, std::span<const InspectorPage> pages, float width, float height,
               float gap);
inline constexpr float TAB_PADDING = 3;
// The width of a tab's name as `page_tabs` draws it.
float tab_name_width(InspectorPage page);

// The camera page: the dials, the filter swatches, the effect and process
// switches, "Reset camera", the test-strip row and the strip's option row.
bool camera_page(App& app);

// A block of rows shown dimmed and deaf to input while `enabled` is false;
// the values still show.
void enabled_group(bool enabled, const std::function<void()>& rows);

}  // namespace orvan::develop
