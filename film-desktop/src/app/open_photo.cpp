// Opening a photo on a loader thread, and taking it in when it arrives.
//
// Loaders are started per open and joined as they finish, but at most
// `DECODING_AT_ONCE` decode at a time: a loader waits for a turn first and
// gives up without decoding when a newer open has replaced it meanwhile, so
// opening photos quickly one after another cannot pile full-size pictures
// up in memory.

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "app/app.h"
#include "app/dropped.h"
#include "app/lens_profile.h"
#include "persist/recent.h"
#include "photo/photo.h"

namespace orvan {

namespace {

constexpr int DECODING_AT_ONCE = 2;

class Turns {
  public:
    // Waits for a turn while the open is still wanted; false when it no
    // longer is.
    bool take(const channel::Sender<PhotoLoaded>& sender) {
        std::unique_lock g(lock_);
        while (busy_ >= DECODING_AT_ONCE) {
            if (!sender.wanted()) return false;
            freed_.wait_for(g, std::chrono::milliseconds(50));
        }
        if (!sender.wanted()) return false;
        ++busy_;
        return true;
    }
    void give_back() {
        {
            std::lock_guard g(lock_);
            --busy_;
        }
        freed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable freed_;
    int busy_ = 0;
};

Turns& turns() {
    static Turns t;
    return t;
}

std::atomic<std::size_t> decodes{0};

// Why a path that is there is no photo to decode: a pipe or device named
// like a photo would hold its loader, a decode turn and the program's end
// until something wrote into it. Nothing when it is a regular file (or
// can't be looked at: the decoder says why).
std::optional<std::string> not_decodable(const std::filesystem::path& path) {
    switch (drops::kind_of(path).type) {
        case drops::Examined::Type::folder:
            return "it is a folder";
        case drops::Examined::Type::other:
            return "it is not a photo file";
        default:
            return std::nullopt;
    }
}

void photo_loader_thread(std::filesystem::path path, channel::Sender<PhotoLoaded> sender) {
    if (auto why = not_decodable(path)) {
        sender.send(PhotoLoaded{std::move(*why)});
        return;
    }
    if (!turns().take(sender)) return;
    decodes.fetch_add(1);
    PhotoLoaded message;
    try {
        auto full = load_photo(path);
        if (!full) {
            message.result = full.error().text();
        } else {
            PhotoLoaded::Loaded loaded;
            auto found = lens_profile::find_lens_profile(path);
            loaded.lens_status = std::move(found.status);
            loaded.lens = std::move(found.lens);
            loaded.size = {full->width, full->height};
            loaded.preview = full->downscale(2048);
            *full = LinearImage{};  // the full-size picture ends here
            message.result = std::move(loaded);
        }
    } catch (const std::bad_alloc&) {
        message.result = std::string("I/O error: not enough memory to open the photo");
    }
    turns().give_back();
    sender.send(std::move(message));
}

}  // namespace

std::size_t loader_decodes() { return decodes.load(); }

void App::open_photo(const std::filesystem::path& path) {
    if (live_view) {
        if (phone && phone->camera) phone->camera->stop();
        live_view = false;
        snap_asked = false;
    }
    auto [tx, rx] = channel::make<PhotoLoaded>();
    status = fmt::format("Opening {}…", file_name_text(path));
    pending_open.reset();  // the older loader's message is discarded
    try {
        workers.start([path, tx = std::move(tx)]() mutable {
            photo_loader_thread(std::move(path), std::move(tx));
        });
    } catch (const std::system_error& e) {
        // No thread: the receiver finds the channel closed and reports it.
    }
    pending_open = PendingOpen{path, std::move(rx)};
}

void App::take_opened_photo(std::filesystem::path path, PhotoLoaded::Loaded loaded) {
    if (put_back_parked()) hold_latch = true;
    // A match made for the photo that was open must never be applied to
    // this one: the running match stops and the result shown goes.
    show_reference = false;
    matcher.running.reset();
    matcher.result = {};
    if (photo) {
        save_photo_edit_if_changed();
        sync_edit_cache();
        histories[*photo] = std::move(history);
        history = History{};
    }
    status = fmt::format("{} — {}×{}", file_name_text(path), loaded.size[0], loaded.size[1]);
    photo_size = loaded.size;
    recent = recent::add_recent(path, loaded.preview).entries;
    recent_thumbnails.erase(path);
    zoom = ZoomState{};
    decoded_photo.reset();
    lens_status = std::move(loaded.lens_status);
    lens = std::move(loaded.lens);
    preview = std::move(loaded.preview);
    ++generation;
    framing = Framing{};
    masks = std::make_shared<const std::vector<Mask>>();
    active_mask = MaskCanvas{};
    spots = std::make_shared<const std::vector<Spot>>();
    spot_tool_active = SpotTool{};
    // An edit the roll page gave it and could not write yet is newer than
    // its file.
    const auto held = pending_frame_edits.find(path);
    const bool unwritten = held != pending_frame_edits.end();
    if (unwritten) {
        take_photo_edit(held->second);
    } else if (auto edit = PhotoEdit::load(path)) {
        take_photo_edit(*edit);
        edited_photos.insert(path);
    }
    if (auto h = histories.find(path); h != histories.end()) {
        history = std::move(h->second);
        histories.erase(h);
        // The photo comes back as the state its history kept when it was
        // left, when that is the edit it shows now: the edit read back from
        // its file holds new stock and LUT records, which alone would make
        // an undo step that changes nothing.
        if (const auto& kept = history.kept()) {
            const PhotoEdit shown = photo_edit();
            const EditState now = edit_state();
            restore_edit_state(*kept);
            if (!(photo_edit() == shown)) restore_edit_state(now);
        }
    } else {
        history = History{};
    }
    look_before.reset();
    photo = std::move(path);
    saved_edit = photo_edit();
    if (unwritten) saved_edit.reset();  // the autosave tries it too
    needs_render = true;
}

}  // namespace orvan
