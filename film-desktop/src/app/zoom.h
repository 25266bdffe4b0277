#pragma once
// The 100 % view's full-size render. One zoom thread at a time decodes the
// photo at full size (or takes the decoded picture kept from the last zoom
// of the same photo), frames it, renders it with its masks and spots at
// that size, marks clipping when asked, shrinks it to the GUI's texture
// limit and sends it back with the decoded picture, which the application
// keeps for the next zoom. `App::zoom_full_size` (zoom.cpp) starts the
// threads and shows what they send as the texture "zoom".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "app/full_size.h"
#include "app/render_thread.h"
#include "history/history.h"
#include "platform/channel.h"
#include "platform/frame.h"

namespace orvan::zoom {

struct Rendered {
    LinearImage picture;                         // to show
    std::shared_ptr<const LinearImage> decoded;  // the photo at full size, as decoded
};
struct Failed {
    std::string text;
};
using ZoomResult = std::variant<Rendered, Failed>;

struct ZoomJob {
    channel::Sender<ZoomResult> result;
    std::filesystem::path photo;
    std::shared_ptr<const LinearImage> decoded;  // kept from an earlier zoom, or none
    LensCorrection lens;
    Framing framing;
    MaskList masks;
    SpotList spots;
    render::RenderSettings settings;  // effective; no local maps
    std::uint32_t max_side = 16384;
    bool clipping = false;
    platform::WakeHandle waker;
    full_size::OpenGpu gpu;
};

// The render itself, on the calling thread.
ZoomResult zoom_render(const ZoomJob& job);

// The thread's body: `zoom_render`, the result sent (dropped when nobody
// listens), the GUI woken, the job released.
void zoom_render_thread(ZoomJob job);

}  // namespace orvan::zoom
