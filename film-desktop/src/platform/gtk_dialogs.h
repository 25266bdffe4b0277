#pragma once
// The native file dialogs of this platform: GTK 3's file chooser, run modal
// on the GUI thread. GTK is started on the first dialog; where it cannot
// start (no display), every dialog answers nothing.

#include <memory>

#include "platform/services.h"

namespace orvan::platform {

std::shared_ptr<FileDialogs> gtk_dialogs();

}  // namespace orvan::platform
