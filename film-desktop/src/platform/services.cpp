/*
 * Plays back dialog answers from a list filled beforehand, noting each title before answering, and
 * builds the set of services that needs no window. Dialogs that return one path take the front of
 * the list, while the one for several files takes all that is left. All kinds share that list, so
 * answers must be queued in the order the dialogs will open.
 */
#include "platform/services.h"

namespace orvan::platform {

namespace {

std::optional<std::filesystem::path> next(std::vector<std::filesystem::path>& answers) {
    if (answers.empty()) return std::nullopt;
    auto p = std::move(answers.front());
    answers.erase(answers.begin());
    return p;
}

}  // namespace

std::optional<std::filesystem::path> ScriptedDialogs::open_file(
    std::string_view title, const std::vector<FileFilter>&,
    const std::optional<std::filesystem::path>&) {
    asked.emplace_back(title);
    return next(answers);
}

std::vector<std::filesystem::path> ScriptedDialogs::open_files(
    std::string_view title, const std::vector<FileFilter>&,
    const std::optional<std::filesystem::path>&) {
    asked.emplace_back(title);
    std::vector<std::filesystem::path> all;
    // The swap leaves the shared list empty, so a later dialog of whatever kind gets no answer
    // until more are queued.
    all.swap(answers);
    return all;
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_folder(
    std::string_view title, const std::optional<std::filesystem::path>&) {
    asked.emplace_back(title);
    return next(answers);
}

std::optional<std::filesystem::path> ScriptedDialogs::save_file(
    std::string_view title, std::string_view, const std::vector<FileFilter>&,
    const std::optional<std::filesystem::path>&) {
    asked.emplace_back(title);
    return next(answers);
}

Services headless_services() {
    return {std::make_shared<CountingWaker>(), std::make_shared<HeadlessTextures>(),
            std::make_shared<MemoryClipboard>(), std::make_shared<ScriptedDialogs>()};
}

}  // namespace orvan::platform
