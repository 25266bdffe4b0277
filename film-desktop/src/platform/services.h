#pragma once
// What the window offers the application beyond the frame's input: the
// wake-up any thread may call, the texture store, the clipboard and the
// native file dialogs. The application holds them for its whole life; the
// tests hand it fakes.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame.h"
#include "platform/textures.h"

namespace orvan::platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::string text() = 0;
    virtual void set_text(std::string_view text) = 0;
};

// One filter of an open or save dialog: its label and extensions without
// the dot ("Images", {"jpg", "png", …}).
struct FileFilter {
    std::string label;
    std::vector<std::string> extensions;
};

// The native file dialogs. Each blocks the GUI thread while it is open, as
// native dialogs do, and answers nothing when it is cancelled.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::filesystem::path> open_file(
        std::string_view title, const std::vector<FileFilter>& filters,
        const std::optional<std::filesystem::path>& start) = 0;
    virtual std::vector<std::filesystem::path> open_files(
        std::string_view title, const std::vector<FileFilter>& filters,
        const std::optional<std::filesystem::path>& start) = 0;
    virtual std::optional<std::filesystem::path> pick_folder(
        std::string_view title, const std::optional<std::filesystem::path>& start) = 0;
    virtual std::optional<std::filesystem::path> save_file(
        std::string_view title, std::string_view proposed_name,
        const std::vector<FileFilter>& filters,
        const std::optional<std::filesystem::path>& start) = 0;
};

struct Services {
    WakeHandle waker;
    std::shared_ptr<TextureStore> textures;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<FileDialogs> dialogs;
};

// ---- Fakes for tests and for running without a window ----

class CountingWaker final : public Waker {
  public:
    void wake() override { wakes.fetch_add(1); }
    std::atomic<int> wakes{0};
};

class MemoryClipboard final : public Clipboard {
  public:
    std::string text() override { return held; }
    void set_text(std::string_view t) override { held = std::string(t); }
    std::string held;
};

// Answers each dialog from the queue of answers it was given, in order;
// nothing once they run out. Records the titles it was asked with.
class ScriptedDialogs final : public FileDialogs {
  public:
    std::optional<std::filesystem::path> open_file(
        std::string_view title, const std::vector<FileFilter>&,
        const std::optional<std::filesystem::path>&) override;
    std::vector<std::filesystem::path> open_files(
        std::string_view title, const std::vector<FileFilter>&,
        const std::optional<std::filesystem::path>&) override;
    std::optional<std::filesystem::path> pick_folder(
        std::string_view title, const std::optional<std::filesystem::path>&) override;
    std::optional<std::filesystem::path> save_file(
        std::string_view title, std::string_view proposed_name, const std::vector<FileFilter>&,
        const std::optional<std::filesystem::path>&) override;

    std::vector<std::filesystem::path> answers;
    std::vector<std::string> asked;
};

// Headless services: a counting waker, headless textures, a memory
// clipboard and scripted dialogs.
Services headless_services();

}  // namespace orvan::platform
