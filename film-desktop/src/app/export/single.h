#pragma once
// Exporting one photo on a thread of its own: the photo's own file decoded
// at full size, framed, rendered with its masks and spots at that size,
// sized as the export settings ask, its border drawn, and written with its
// capture information (and, in a JPEG, the look's recipe code) through the
// export writer. The thread sends exactly one text, "Exported to {}" or
// "Export failed: {}", and wakes the GUI. An export once started is never
// stopped: the person asked for that file, so a program closing meanwhile
// waits for it to be written (whole, through the writer's rename).
// The job it owns is released when it ends.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/full_size.h"
#include "app/render_thread.h"
#include "history/history.h"
#include "persist/session.h"
#include "platform/channel.h"
#include "platform/frame.h"

namespace orvan::exporting {

struct ExportJob {
    channel::Sender<std::string> result;
    std::filesystem::path source;
    std::filesystem::path target;  // its extension chooses the format
    LensCorrection lens;           // for the framing's crop
    std::optional<std::string> recipe;
    Framing framing;
    Border border;  // its printed speed set
    MaskList masks;
    SpotList spots;
    // The effective settings with their LUT and stock; the local maps are
    // made here at full size (the preview's are not taken over).
    render::RenderSettings settings;
    ExportSettings export_settings;
    bool keep_location = false;
    platform::WakeHandle waker;
    full_size::OpenGpu gpu;  // empty: the CPU renders
};

// The export itself, on the calling thread; the text the thread sends.
std::string export_photo(const ExportJob& job);

// The thread's body: `export_photo`, then the text is sent (dropped when
// nobody listens any more) and the GUI woken.
void export_thread(ExportJob job);

// "jpg", "png" or "tif".
std::string_view export_extension(FileKind kind);

// "{}_edit.{}": the photo's file stem as text ("photo" when the path has
// none) and the kind's extension.
std::string export_name(const std::filesystem::path& photo, FileKind kind);

// Whether the target is the photo's own file: both resolve to the same
// canonical path, or name the same file (a hard link, a link to it).
bool is_original(const std::filesystem::path& photo, const std::filesystem::path& target);

// Whether a stop was asked for.
inline bool stopped(const std::shared_ptr<const std::atomic<bool>>& stop) {
    return stop && stop->load();
}

inline constexpr std::string_view ORIGINAL_REFUSED =
    "That's the original photo: give the export another name";

}  // namespace orvan::exporting
