#pragma once
// The update's notice among the bar's actions and the restart it offers:
// while a newer version downloads a small label says so; once its
// installer is verified a button in the accent colour restarts into it,
// saving the photo's edit and the session first.

#include <string>

#include "update/checker.h"

namespace orvan {

class App;

// Draws nothing unless an update downloads or is ready; when it draws it
// ends with SameLine, for the next action of the bar.
void update_notice(App& app);

// The restart button's hover text for the release notes.
std::string restart_hover_text(const std::optional<std::string>& notes);

// The restart: takes the ready update out of the checker (leaving it idle),
// saves, says "Installing {}…" and hands the installer over. Returns only
// when that failed, with the status line and the checker saying why.
void restart_into_update(App& app, const update::Relaunch& relaunch = update::relaunch_and_exit);

}  // namespace orvan
