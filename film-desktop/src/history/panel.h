#pragma once
// The history panel (the lower part of the look library's column): the
// snapshot list, then the last steps of the edit history with what each
// changed; a click on a step jumps to it. And the undo and redo buttons the
// bars show.

#include <optional>
#include <string>
#include <string_view>

#include "history/step_titles.h"

namespace orvan {
class App;
}

namespace orvan::history {

// One row of the history list, the full width and 22 points high; true
// when it was clicked (or activated from the keyboard).
bool history_row(std::string_view title, const std::optional<std::string>& detail, bool current,
                 bool ahead);

// "↶ Undo" and "↷ Redo", each enabled while there is a step to take.
void undo_redo_buttons(App& app);

// The words of a settings slot as the inspector's rows give them: the
// slot's label and, once its row has been laid out, the value in that
// row's form.
SlotWords row_slot_words();

// The rows of the newest eight steps, newest first; the step clicked, if
// any. "No changes yet" with fewer than two states.
std::optional<std::size_t> describe_history_step(const App& app);

// "HISTORY  {} / {}": the step the user is on, counted from 1, of all.
std::string history_header(const History& history);

// The snapshot list and the history list, each a foldable section.
void history_panel(App& app);

}  // namespace orvan::history
