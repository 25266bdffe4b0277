#pragma once
// The render thread, named "render": every on-screen preview of the open
// photo is rendered here, on the GPU edit context when one opens and pays,
// else on the CPU pipeline with the same inputs. The GUI sends jobs over one
// channel (a new render source, a lens correction, a render) and each render
// answers through the reply it carries, which runs on this thread. Jobs run
// in the order they were sent; of the replaceable previews waiting in one
// batch only the newest is rendered. A second channel carries the backend
// label whenever the road changes ("CPU (GPU error: {})" after a GPU
// failure, "GPU: {}" when the GPU renders again); the label of the start is
// fixed before `start` returns. When the handle goes, the thread finishes
// the jobs it holds and is waited for (up to STOP_LIMIT), so that no render
// runs on while the program exits and its libraries are torn down.
//
// Which road: on a GPU of its own the GPU renders. On a software rasteriser
// (Mesa's llvmpipe, where there is no GPU) the GPU road is several times
// slower than the CPU's, so `start` measures both once on a small picture
// and takes the CPU road when the GPU loses, saying so in the label.
//
// GPU failures: one of the context's own (it would not open, lost its
// device, could not read back, threw) switches the thread to the CPU for
// good; one of the photo's (larger than the texture or buffer limits)
// renders that photo on the CPU and lets the next source try the GPU again.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "edit/analysis/histogram.h"
#include "edit/geometry/border.h"
#include "edit/gpu/editor.h"
#include "edit/local/masks.h"
#include "edit/pipeline/session.h"
#include "history/history.h"
#include "lens/correction.h"
#include "linear_image.h"
#include "platform/channel.h"
#include "platform/frame.h"
#include "platform/textures.h"

namespace orvan::render {

enum class RenderKind : std::uint8_t { display = 0, display_clipping = 1, read_back = 2 };

using LocalsRef = std::shared_ptr<const LocalMaps>;

// Everything one render needs; the handles are shared and read-only.
struct RenderSettings {
    EditParams params;  // effective: camera controls folded in
    LutRef lut;
    StockRef stock;  // null: the built-in stock
    LocalsRef locals;
};

using RenderOutput = std::variant<LinearImage, gpu::ShownImage>;
using Reply = std::move_only_function<void(RenderOutput)>;

struct SetImage {
    LinearImage image;
};
struct SetLens {
    std::unique_ptr<LensCorrection> lens;
};
struct Render {
    RenderKind kind = RenderKind::display;
    bool replaceable = false;
    std::unique_ptr<RenderSettings> settings;
    Reply reply;  // may be dropped uncalled
    // Asked just before the render starts: false skips it (its reply is
    // dropped uncalled). Empty: always rendered.
    std::function<bool()> wanted;
};
using RenderJob = std::variant<SetImage, SetLens, Render>;

struct PreviewOptions {
    std::optional<Border> border;  // drawn around the picture when present
    bool clipping = false;         // paint clipped pixels
};

struct PreviewFrame {
    std::optional<std::filesystem::path> photo;
    std::array<std::uint32_t, 2> source_size{};
    platform::Picture picture;
    std::optional<Histogram> histogram;
};

// The picture as opaque 8-bit sRGB, converted on all cores.
platform::Picture to_picture(const LinearImage& image);

// The screen picture of a render's output, and its histogram.
std::pair<platform::Picture, std::optional<Histogram>> preview_picture(
    const PreviewOptions& options, RenderOutput output);

// ---- Roads ----

// The GPU side as the thread uses it; the real one wraps `gpu::GpuEditor`,
// the tests give fakes.
class GpuRoad {
  public:
    virtual ~GpuRoad() = default;
    virtual std::string adapter() const = 0;
    virtual std::expected<void, gpu::GpuError> set_image(const LinearImage& image) = 0;
    virtual void set_lens(const LensCorrection& lens) = 0;
    virtual void set_masks(const LocalMaps* maps) = 0;
    virtual std::expected<LinearImage, gpu::GpuError> render_image(const RenderSettings& s) = 0;
    virtual std::expected<gpu::ShownImage, gpu::GpuError> show(const RenderSettings& s,
                                                               bool clipping) = 0;
};

// Opens a GPU road: the road, or why there is none.
using OpenRoad = std::function<std::expected<std::unique_ptr<GpuRoad>, std::string>()>;

struct Engine {
    // Opens the GPU on the render thread: the road, or why the CPU renders
    // (the text goes into "CPU ({})").
    OpenRoad open_gpu;
    // Opens a GPU road of its own for one full-size render (export, batch,
    // the 100 % view), on the worker that renders; used only while the
    // render thread renders on the GPU. Empty: full-size renders run on the
    // CPU.
    OpenRoad open_full_size;
    // The CPU render of the source, the session's photo. The thread keeps
    // one session for the open photo, so that a render after a slider moved
    // starts from the first stage the change touches.
    std::function<LinearImage(pipeline::Session& session, const RenderSettings& s,
                              const LensCorrection& lens)>
        cpu;
};

// The GPU edit context, measured against the CPU on a software rasteriser.
Engine default_engine();
// The CPU pipeline only (no GPU is tried), with `reason` in the label.
Engine cpu_engine(std::string reason);
// The session's render of its photo: pipeline::apply's picture, bit for
// bit, made again only from the first stage the settings changed.
LinearImage cpu_render(pipeline::Session& session, const RenderSettings& s,
                       const LensCorrection& lens);

// Whether an adapter name is a software rasteriser's.
bool software_adapter(std::string_view adapter);

// Whether a GPU failure is the context's own (the thread then leaves the GPU
// for good) rather than the photo's.
bool context_failure(const gpu::GpuError& error);

// ---- The handle ----

// What a blocking render gave instead of an image.
enum class Blocked : std::uint8_t { lost, timed_out };

class RenderHandle {
  public:
    RenderHandle() = default;
    RenderHandle(RenderHandle&&) noexcept = default;
    RenderHandle& operator=(RenderHandle&& other) noexcept;
    ~RenderHandle();

    // Starts the thread and waits until it has tried the GPU.
    static RenderHandle start(Engine engine = default_engine());

    // A replaceable render with the preview reply: the picture goes to
    // `previews` with the photo path and source size, then `waker` is woken.
    bool queue_preview(RenderSettings settings, RenderKind kind,
                       channel::Sender<PreviewFrame> previews,
                       std::optional<std::filesystem::path> photo,
                       std::array<std::uint32_t, 2> source_size, platform::WakeHandle waker,
                       PreviewOptions options);
    // A read-back render, waited for at most `limit`.
    std::expected<LinearImage, Blocked> render_blocking(
        RenderSettings settings, std::chrono::milliseconds limit = BLOCKING_LIMIT);
    bool set_image(LinearImage image);
    bool set_lens(const LensCorrection& lens);
    bool send(RenderJob job);
    // At most one label change reported by the thread.
    std::optional<std::string> try_status();

    const std::string& label() const { return label_; }
    // Whether the thread began on the GPU road.
    bool on_gpu() const { return on_gpu_; }

    // How long a blocking render may take before the GUI renders on its own.
    static constexpr std::chrono::milliseconds BLOCKING_LIMIT{15000};
    // How long the handle's end waits for the thread; one that is stuck
    // (a GPU driver that never answers) is left running.
    static constexpr std::chrono::milliseconds STOP_LIMIT{20000};

  private:
    // Closes the job channel and waits for the thread to end.
    void stop();

    channel::Sender<RenderJob> jobs_;
    channel::Receiver<std::string> status_;
    // Closed by the thread as it ends.
    channel::Receiver<bool> done_;
    std::thread thread_;
    std::string label_;
    bool on_gpu_ = false;
};

}  // namespace orvan::render
