#pragma once
// The look-match panel: a reference photo is picked (decoded on a thread of
// its own, so a RAW file does not hold the window), the open photo is
// matched to it on the match worker, and the result is shown with a grade
// of how close it came, its settings to apply and, for the same photo
// edited elsewhere, a LUT to save. The caller applies what the panel
// returns.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "matcher/worker.h"
#include "platform/textures.h"

namespace orvan::matcher {

// A decoded reference as its loader sends it: the picture (long side at
// most 2048) and its screen form, or why it did not open.
struct LoadedReference {
    std::filesystem::path path;
    std::shared_ptr<const LinearImage> image;
    platform::Picture picture;
    std::string error;
};

// A reference being decoded: its channel and its thread, waited for when
// dropped.
class PendingReference {
  public:
    PendingReference(channel::Receiver<LoadedReference> receiver, std::thread worker,
                     std::shared_ptr<const std::atomic<bool>> done)
        : receiver_(std::move(receiver)), worker_(std::move(worker)), done_(std::move(done)) {}
    PendingReference(PendingReference&&) noexcept = default;
    PendingReference& operator=(PendingReference&&) = delete;
    ~PendingReference() {
        receiver_.close();
        if (worker_.joinable()) worker_.join();
    }
    channel::Got try_receive(LoadedReference& out) { return receiver_.try_receive(out); }
    // Its answer is no longer wanted (a newer reference was picked).
    void drop_answer() { receiver_.close(); }
    // The thread has ended, so waiting for it takes no time.
    bool finished() const { return !worker_.joinable() || done_->load(); }

  private:
    channel::Receiver<LoadedReference> receiver_;
    std::thread worker_;
    std::shared_ptr<const std::atomic<bool>> done_;
};

enum class MatchMode : std::uint8_t { different_photo = 0, same_photo = 1 };

// What the panel shows under its rows: nothing, an error text, or a result.
using Shown = std::variant<std::monostate, std::string, Matched>;

// The panel's state, one per application for the whole run.
struct Matcher {
    platform::TextureHandle reference_texture;
    std::optional<PendingMatch> running;
    std::optional<PendingReference> loading;
    // Loaders of references picked over since, still decoding: never waited
    // for on the GUI thread while they run (a RAW file takes seconds), only
    // let go once they ended, or when the matcher goes.
    std::list<PendingReference> superseded;
    std::string reference_name;
    Shown result;
    std::shared_ptr<const LinearImage> reference;
    MatchMode mode = MatchMode::different_photo;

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

// Starts a match of the inputs against the reference; the result shown is
// cleared.
void start_match(Matcher& m, const MatchInputs& inputs);

// The panel, every frame inside the Look tools section.
MatchAction panel(Matcher& m, const MatchInputs& inputs, bool& show_reference);

}  // namespace orvan::matcher
