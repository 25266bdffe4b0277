#pragma once
// The look-match panel: a reference photo is picked (decoded on a thread of
// its own, so a RAW file does not hold the window), the open photo is
// matched to it on the match worker, and the result is shown with a grade
// of how close it came, its settings to apply and, for the same photo
// edited elsewhere, a LUT to save. The caller applies what the panel
// returns.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "matcher/worker.h"
#include "platform/textures.h"
#include "platform/workers.h"

namespace orvan::matcher {

// A decoded reference as its loader sends it: the picture (long side at
// most 2048) and its screen form, or why it did not open.
struct LoadedReference {
    std::filesystem::path path;
    std::shared_ptr<const LinearImage> image;
    platform::Picture picture;
    std::string error;
};

enum class MatchMode : std::uint8_t { different_photo = 0, same_photo = 1 };

// What the panel shows under its rows: nothing, an error text, or a result.
using Shown = std::variant<std::monostate, std::string, Matched>;

// The panel's state, one per application for the whole run.
struct Matcher {
    platform::TextureHandle reference_texture;
    std::optional<PendingMatch> running;
    // The answer of the reference being decoded. Its loader is one of
    // `loaders`; the loaders of references picked over since are never
    // waited for on the GUI thread while they run (a RAW file takes
    // seconds), only once they ended, or when the matcher goes.
    std::optional<channel::Receiver<LoadedReference>> loading;
    std::string reference_name;
    Shown result;
    std::shared_ptr<const LinearImage> reference;
    MatchMode mode = MatchMode::different_photo;
    platform::Workers loaders;  // last: joined before the answers' channels go

    Matcher() = default;
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    // Dropping the matcher waits for its threads (the members' own ends).
};

// What the panel asks its caller to do.
struct ApplySettings {
    EditParams settings;
};
struct SaveLut {
    Lut3d lut;
    EditParams settings;
};
struct PickReference {};
using MatchAction = std::variant<std::monostate, ApplySettings, SaveLut, PickReference>;

// "(nearly identical)" under 2, "(close)" under 5, "(roughly)" under 10,
// else (NaN too) "(still different)".
std::string_view grade(float difference);

// The texts of a result as the panel shows them, top to bottom.
struct ResultTexts {
    std::string difference;          // "Difference 12.0 → 1.5 (nearly identical)"
    std::vector<std::string> notes;  // the changes, each shown "• {}"
    std::string hint;                // in place of notes: none needed, or no closer look
    bool offers_settings = true;     // "Apply settings" is shown
    // The LUT: its figures over the whole picture, and where it learnt and
    // where it never did; or "No LUT: {}" as `lut` alone; or nothing.
    std::string lut, lut_detail;
};
ResultTexts result_texts(const Matched& r);

// The photo and the reference have the same proportions, within 2 %.
bool same_shape(const LinearImage* photo, const LinearImage& reference);

// The inputs of a match, as the panel's "Match" gives them.
struct MatchInputs {
    const LinearImage* photo = nullptr;  // the open photo's working picture, none without
    EditParams settings;                 // the effective settings
    CameraControls controls;
    StockRef stock;  // in use; none: the built-in
};

// Starts decoding the reference on a thread of its own. A reference still
// decoding, a match under way and the result shown are dropped, so nothing
// of the old reference can be applied to the new one.
void load_reference(Matcher& m, const std::filesystem::path& path);

// Takes a decoded reference in when it arrived (its texture uploaded
// through `textures`, the mode chosen for the photo); true while one is
// still decoding. A reference that does not open leaves the last one.
bool take_reference(Matcher& m, platform::TextureStore* textures, const LinearImage* photo);

// Takes the running match's answer when it came: a result, the match's
// error, or "the match stopped unexpectedly" when its thread ended without
// a word; true while it still runs.
bool poll_match(Matcher& m);

// Whether a reference is being decoded or a match runs: the window comes
// back every POLL_EVERY for their answers, which ask for no repaint.
inline constexpr std::chrono::milliseconds POLL_EVERY{100};
bool under_way(const Matcher& m);

// Starts a match of the inputs against the reference; the result shown is
// cleared.
void start_match(Matcher& m, const MatchInputs& inputs);

// The panel, every frame inside the Look tools section.
MatchAction panel(Matcher& m, const MatchInputs& inputs, bool& show_reference);

}  // namespace orvan::matcher
