/*
 * Renders pictures on a thread of its own, on the GPU while that works and otherwise on the CPU. A
 * RenderHandle sends pictures, lenses and renders over one channel; the thread keeps the last
 * picture, lens and masks between jobs and answers each render it carries out through the reply
 * stored in the job. A picture has to be sent before a render, which is dropped without one.
 * Changes of the status label come back over a second channel, and closing the job channel ends
 * the thread.
 */
#include "app/render_thread.h"

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "color.h"
#include "edit/pipeline/render.h"

namespace orvan::render {

namespace {

// Serves as a mark as well as a message: failure_text compares an error's text with it to pass it
// on bare.
constexpr const char* ABORTED = "it stopped, maybe out of graphics memory";

// Hands each call on to the editor it owns. The locals in the settings are not passed along when
// rendering; they must have been sent through set_masks before.
class EditorRoad final : public GpuRoad {
  public:
    explicit EditorRoad(gpu::GpuEditor editor) : editor_(std::move(editor)) {}
    std::string adapter() const override { return editor_.adapter_name(); }
    std::expected<void, gpu::GpuError> set_image(const LinearImage& image) override {
        return editor_.set_image(image);
    }
    void set_lens(const LensCorrection& lens) override { editor_.set_lens(lens); }
    void set_masks(const LocalMaps* maps) override { editor_.set_masks(maps); }
    std::expected<LinearImage, gpu::GpuError> render_image(const RenderSettings& s) override {
        return editor_.render_image(s.params, s.lut.get(), s.stock.get());
    }
    std::expected<gpu::ShownImage, gpu::GpuError> show(const RenderSettings& s,
                                                       bool clipping) override {
        return editor_.show(s.params, clipping, s.lut.get(), s.stock.get());
    }

  private:
    gpu::GpuEditor editor_;
};

// A small scene with a gradient and colour patches: enough work for both
// roads to show their speed.
LinearImage test_picture() {
    LinearImage im = LinearImage::zeros(512, 341);
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) {
            // Four floats a pixel. Halfway across, at x = 256, u is 0.5 and red is 0.02 + 0.9 ×
            // 0.25 = 0.245.
            float* p = &im.pixels[(std::size_t{y} * im.width + x) * 4];
            const float u = static_cast<float>(x) / im.width, v = static_cast<float>(y) / im.height;
            p[0] = 0.02f + 0.9f * u * u;
            p[1] = 0.02f + 0.6f * v;
            p[2] = 0.05f + 0.4f * (1 - u) * v;
            p[3] = 1;
        }
    return im;
}

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by a change of the system time, and the double keeps fractions of
// a millisecond.
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The GPU's and the CPU's time for one preview of the test picture (the
// GPU's second render, after its programs have warmed up).
std::expected<std::pair<double, double>, std::string> race(GpuRoad& road) {
    const LinearImage picture = test_picture();
    RenderSettings s{EditParams::defaults(), nullptr, nullptr, nullptr};
    if (auto up = road.set_image(picture); !up) return std::unexpected(up.error().message());
    road.set_lens(LensCorrection{});
    road.set_masks(nullptr);
    if (auto warm = road.show(s, false); !warm) return std::unexpected(warm.error().message());
    auto t = Clock::now();
    if (auto shown = road.show(s, false); !shown) return std::unexpected(shown.error().message());
    const double gpu = ms_since(t);
    t = Clock::now();
    // The copy lies inside the timed span because the pipeline works in place on the picture it is
    // given.
    LinearImage copy = picture;
    (void)pipeline::apply(copy, s.params, nullptr, nullptr, LensCorrection{}, nullptr);
    return std::pair{gpu, ms_since(t)};
}

Histogram from_shown(const gpu::ShownHistogram& h) {
    Histogram out;
    out.bars = h.bars;
    out.clipped_white = h.clipped_white;
    out.clipped_black = h.clipped_black;
    return out;
}

// A guarded GPU step: its own error, or "it stopped…" when it threw.
template <class F>
auto guarded(F&& step) -> decltype(step()) {
    // An exception that left the thread's function would end the whole program, so it becomes an
    // ordinary error here.
    try {
        return step();
    } catch (...) {
        return std::unexpected(gpu::GpuError::failed(ABORTED));
    }
}

std::string failure_text(const gpu::GpuError& e) {
    return e.text == ABORTED ? e.text : e.message();
}

// The thread's loop.
struct Thread {
    Engine engine;
    channel::Receiver<RenderJob> jobs;
    channel::Sender<std::string> status;
    // Null when no GPU could be opened or after it was lost. It is not opened again, so later
    // renders all go to the CPU.
    std::unique_ptr<GpuRoad> gpu;
    std::string adapter;
    bool gpu_has_source = false;  // the last source went up to the GPU
    bool on_cpu_label = false;    // the last label sent named the CPU
    // The source is the session's photo; what the CPU made of it is kept
    // there between renders.
    pipeline::Session session;
    LensCorrection lens;
    // The maps of the last render. Holding them also keeps their address from being reused by new
    // maps, which would then pass for the same ones.
    LocalsRef locals;

    void lose_gpu(const std::string& why) {
        gpu.reset();
        status.send(fmt::format("CPU (GPU error: {})", why));
        on_cpu_label = true;
    }
    // Unlike lose_gpu, keeps the GPU open: the failure concerns this picture or render, and a
    // later one may work there again.
    void photo_failure(const std::string& why) {
        status.send(fmt::format("CPU (GPU error: {})", why));
        on_cpu_label = true;
    }

    void set_image(SetImage& job) {
        session.set_photo(std::make_shared<const LinearImage>(std::move(job.image)));
        // Goes together with set_masks(nullptr) below: both sides forget the masks, so the next
        // render that has some sends them again.
        locals.reset();
        // Stays false until the upload has succeeded, so a render cannot draw the previous picture
        // from the GPU.
        gpu_has_source = false;
        if (!gpu) return;
        auto up = guarded([&]() -> std::expected<void, gpu::GpuError> {
            return gpu->set_image(*session.photo());
        });
        if (!up) {
            if (context_failure(up.error())) {
                lose_gpu(failure_text(up.error()));
                // The GPU is gone by now, and the set_masks call below would go through a null
                // pointer.
                return;
            }
            photo_failure(failure_text(up.error()));
        } else {
            gpu_has_source = true;
        }
        gpu->set_masks(nullptr);
    }

    void render(Render& job) {
        const RenderSettings& s = *job.settings;
        // Compares pointers, not contents: the same maps are sent once, however many renders use
        // them.
        if (job.settings->locals != locals) {
            if (gpu) gpu->set_masks(s.locals.get());
            locals = s.locals;
        }
        if (gpu && gpu_has_source) {
            auto out = guarded([&]() -> std::expected<RenderOutput, gpu::GpuError> {
                if (job.kind == RenderKind::read_back) {
                    auto im = gpu->render_image(s);
                    if (!im) return std::unexpected(im.error());
                    return RenderOutput{std::move(*im)};
                }
                auto shown = gpu->show(s, job.kind == RenderKind::display_clipping);
                if (!shown) return std::unexpected(shown.error());
                return RenderOutput{std::move(*shown)};
            });
            if (out) {
                // A success after a failed picture or render turns the label back to the GPU;
                // otherwise no status is sent.
                if (on_cpu_label) {
                    status.send(fmt::format("GPU: {}", adapter));
                    on_cpu_label = false;
                }
                job.reply(std::move(*out));
                return;
            }
            if (context_failure(out.error()))
                lose_gpu(failure_text(out.error()));
            else
                photo_failure(failure_text(out.error()));
        }
        // Reached without a usable GPU and also after a GPU failure in this same call, so the
        // caller still gets a picture.
        job.reply(RenderOutput{engine.cpu(session, s, lens)});
    }

    // Empties the queue into a batch before working, so that while a slider is dragged only the
    // newest preview in the batch is rendered. The loop ends once the channel gives no more jobs.
    void run() {
        RenderJob first;
        while (jobs.receive(first) == channel::Got::value) {
            std::vector<RenderJob> batch;
            batch.push_back(std::move(first));
            RenderJob more;
            while (jobs.try_receive(more) == channel::Got::value) batch.push_back(std::move(more));
            // In a batch of preview, picture, preview, blocking render, this becomes 2: job 0 is
            // skipped, and the other three run in their order.
            std::optional<std::size_t> newest;
            for (std::size_t i = 0; i < batch.size(); ++i)
                if (const auto* r = std::get_if<Render>(&batch[i]); r && r->replaceable) newest = i;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (auto* im = std::get_if<SetImage>(&batch[i])) {
                    set_image(*im);
                } else if (auto* l = std::get_if<SetLens>(&batch[i])) {
                    if (l->lens) {
                        if (gpu) gpu->set_lens(*l->lens);
                        lens = *l->lens;
                    }
                } else if (auto* r = std::get_if<Render>(&batch[i])) {
                    // Whether the render is still wanted is asked at the last moment, since the
                    // jobs before it may have taken long. A job without that question counts as
                    // wanted.
                    const bool skipped = (r->replaceable && newest != i) || !session.photo() ||
                                         !r->settings || (r->wanted && !r->wanted());
                    if (!skipped) render(*r);
                }
                // A skipped render is never answered; destroying its reply closes the channel
                // inside it, so a caller waiting in render_blocking wakes up.
                batch[i] = RenderJob{};  // releases the job's data now
            }
        }
    }
};

}  // namespace

platform::Picture to_picture(const LinearImage& image) {
    platform::Picture p{image.width, image.height,
                        std::vector<std::uint8_t>(image.pixel_count() * 4)};
    // Each row writes only its own part of the output, so rows can run side by side without a
    // lock.
    tbb::parallel_for(std::uint32_t{0}, image.height, [&](std::uint32_t y) {
        const float* in = image.pixels.data() + std::size_t{y} * image.width * 4;
        std::uint8_t* out = p.pixels.data() + std::size_t{y} * image.width * 4;
        for (std::uint32_t x = 0; x < image.width; ++x, in += 4, out += 4) {
            out[0] = color::linear_to_srgb8(in[0]);
            out[1] = color::linear_to_srgb8(in[1]);
            out[2] = color::linear_to_srgb8(in[2]);
            // The picture is made opaque whatever the source's fourth channel holds.
            out[3] = 255;
        }
    });
    return p;
}

// Looks for the words anywhere in the name, with case counted: "llvmpipe (LLVM)" matches,
// "software" in small letters does not.
bool software_adapter(std::string_view adapter) {
    for (std::string_view word : {"llvmpipe", "softpipe", "swrast", "lavapipe", "Software"})
        if (adapter.find(word) != std::string_view::npos) return true;
    return false;
}

// Tells whether the GPU must be given up. The three kinds named here leave it open for the next
// job; every other kind closes it.
bool context_failure(const gpu::GpuError& error) {
    using K = gpu::GpuError::Kind;
    return !(error.kind == K::TooLarge || error.kind == K::OutOfMemory || error.kind == K::NoImage);
}

LinearImage cpu_render(pipeline::Session& session, const RenderSettings& s,
                       const LensCorrection& lens) {
    LinearImage out;
    // On failure (memory) the picture holds what the stages made, as a
    // render in place would.
    (void)session.render(out, s.params, s.lut.get(), s.stock.get(), lens, s.locals.get());
    return out;
}

namespace {

// Turns both a returned error and an exception into text, so the callers have one kind of failure
// to handle.
std::expected<std::unique_ptr<GpuRoad>, std::string> open_editor() {
    try {
        auto editor = gpu::GpuEditor::create();
        if (!editor) return std::unexpected(editor.error().message());
        return std::make_unique<EditorRoad>(std::move(*editor));
    } catch (...) {
        return std::unexpected(std::string(ABORTED));
    }
}

}  // namespace

// The GPU for previews has to beat the CPU first if its name is that of a software rasteriser. The
// one for full size is opened without that race.
Engine default_engine() {
    Engine e;
    e.cpu = cpu_render;
    e.open_full_size = open_editor;
    e.open_gpu = []() -> std::expected<std::unique_ptr<GpuRoad>, std::string> {
        auto opened = open_editor();
        if (!opened) return opened;
        std::unique_ptr<GpuRoad> road = std::move(*opened);
        const std::string adapter = road->adapter();
        if (!software_adapter(adapter)) return road;
        std::expected<std::pair<double, double>, std::string> times;
        try {
            times = race(*road);
        } catch (...) {
            return std::unexpected(std::string(ABORTED));
        }
        if (!times) return std::unexpected(times.error());
        const auto [gpu_ms, cpu_ms] = *times;
        if (gpu_ms <= cpu_ms) return road;
        // With 90 ms against 30 ms the text says 3×. The floor of 0.01 ms prevents a division by
        // zero, and the outer limit keeps a rounded 0× from appearing.
        return std::unexpected(
            fmt::format("{} is a software rasteriser, {:.0f}× slower than the CPU here", adapter,
                        std::max(1.0, std::round(gpu_ms / std::max(cpu_ms, 0.01)))));
    };
    return e;
}

// The reason ends up in the label as "CPU (reason)". No way to open a full-size GPU is set.
Engine cpu_engine(std::string reason) {
    Engine e;
    e.cpu = cpu_render;
    e.open_gpu = [reason =
                      std::move(reason)]() -> std::expected<std::unique_ptr<GpuRoad>, std::string> {
        return std::unexpected(reason);
    };
    return e;
}

std::pair<platform::Picture, std::optional<Histogram>> preview_picture(
    const PreviewOptions& options, RenderOutput output) {
    // A picture shown by the GPU is taken with its histogram as it comes, and the options are not
    // looked at. A preview with a border must therefore be asked for as read_back.
    if (auto* shown = std::get_if<gpu::ShownImage>(&output))
        return {platform::Picture{shown->width, shown->height, std::move(shown->pixels)},
                from_shown(shown->histogram)};
    LinearImage image = std::move(std::get<LinearImage>(output));
    // Counted before the marks and the border are drawn, so neither shows up in the bars. The
    // marks come before the border for a like reason: the border's own white or black is not
    // marked.
    const Histogram h = Histogram::of(image, 2);
    if (options.clipping) image = histogram::mark_clipping(image);
    if (options.border) image = Border::apply(*options.border, image);
    return {to_picture(image), h};
}

// Returns only when the thread has tried to open its GPU, so the label is known from the start;
// this wait has no limit.
RenderHandle RenderHandle::start(Engine engine) {
    auto [job_tx, job_rx] = channel::make<RenderJob>();
    auto [status_tx, status_rx] = channel::make<std::string>();
    auto [ready_tx, ready_rx] = channel::make<std::string>();
    // No value is ever sent on this channel: its closing is the sign that the thread is through.
    auto [done_tx, done_rx] = channel::make<bool>();
    RenderHandle h;
    h.jobs_ = std::move(job_tx);
    h.status_ = std::move(status_rx);
    h.done_ = std::move(done_rx);
    try {
        h.thread_ = std::thread([engine = std::move(engine), jobs = std::move(job_rx),
                                 status = std::move(status_tx), ready = std::move(ready_tx),
                                 done = std::move(done_tx)]() mutable {
            {
                // The inner block destroys the body, and with it the GPU, on this thread before
                // done is closed.
                Thread body;
                body.engine = std::move(engine);
                body.jobs = std::move(jobs);
                body.status = std::move(status);
                std::string label;
                std::expected<std::unique_ptr<GpuRoad>, std::string> opened =
                    std::unexpected(std::string("no GPU road"));
                // Opened here and not in start's caller, so the GPU is opened, used and released
                // on one thread.
                if (body.engine.open_gpu) opened = body.engine.open_gpu();
                if (opened) {
                    body.gpu = std::move(*opened);
                    body.adapter = body.gpu->adapter();
                    label = fmt::format("GPU: {}", body.adapter);
                } else {
                    label = fmt::format("CPU ({})", opened.error());
                }
                // The first label has a channel of its own because start waits for it; later ones
                // go through status.
                ready.send(label);
                ready.reset();
                body.run();
            }
            done.reset();
        });
        pthread_setname_np(h.thread_.native_handle(), "render");
    } catch (const std::system_error& e) {
        h.label_ = fmt::format("CPU (no render thread: {})", e.what());
        h.jobs_.reset();
        return h;
    }
    std::string label;
    if (ready_rx.receive(label) == channel::Got::value) {
        h.on_gpu_ = label.starts_with("GPU: ");
        h.label_ = std::move(label);
    } else
        h.label_ = "CPU (the render thread stopped)";
    return h;
}

RenderHandle& RenderHandle::operator=(RenderHandle&& other) noexcept {
    if (this != &other) {
        // The old thread has to be gone first: assigning over a std::thread that is still joinable
        // ends the program.
        stop();
        jobs_ = std::move(other.jobs_);
        status_ = std::move(other.status_);
        done_ = std::move(other.done_);
        thread_ = std::move(other.thread_);
        label_ = std::move(other.label_);
    }
    return *this;
}

RenderHandle::~RenderHandle() { stop(); }

void RenderHandle::stop() {
    // Must come before the wait, since the thread's loop ends only when the job channel closes.
    jobs_.reset();
    if (!thread_.joinable()) return;
    bool ignored = false;
    // Joins only a thread known to be through. One stuck in a long GPU call is let go after the
    // limit instead of holding up the caller, which works because it owns all it uses.
    if (done_.receive_for(ignored, STOP_LIMIT) == channel::Got::closed)
        thread_.join();
    else
        thread_.detach();
}

bool RenderHandle::send(RenderJob job) { return jobs_.send(std::move(job)); }

bool RenderHandle::set_image(LinearImage image) { return send(SetImage{std::move(image)}); }

bool RenderHandle::set_lens(const LensCorrection& lens) {
    return send(SetLens{std::make_unique<LensCorrection>(lens)});
}

// The photo and the source size travel with the picture, so the receiver can drop one that no
// longer fits the screen.
bool RenderHandle::queue_preview(RenderSettings settings, RenderKind kind,
                                 channel::Sender<PreviewFrame> previews,
                                 std::optional<std::filesystem::path> photo,
                                 std::array<std::uint32_t, 2> source_size,
                                 platform::WakeHandle waker, PreviewOptions options) {
    Render r;
    r.kind = kind;
    r.replaceable = true;
    r.settings = std::make_unique<RenderSettings>(std::move(settings));
    // Runs on the render thread, so converting the picture does not hold up the window. It moves
    // its captures away and can therefore be called only once.
    r.reply = [previews = std::move(previews), photo = std::move(photo), source_size,
               waker = std::move(waker), options = std::move(options)](RenderOutput out) mutable {
        auto [picture, histogram] = preview_picture(options, std::move(out));
        previews.send(PreviewFrame{std::move(photo), source_size, std::move(picture), histogram});
        // Woken after the send; the other way round, the window could look for the picture before
        // it is there.
        if (waker) waker->wake();
    };
    return send(std::move(r));
}

std::expected<LinearImage, Blocked> RenderHandle::render_blocking(RenderSettings settings,
                                                                  std::chrono::milliseconds limit) {
    auto [tx, rx] = channel::make<LinearImage>();
    Render r;
    r.kind = RenderKind::read_back;
    // A newer preview must not push this one aside, as the caller is waiting for its answer.
    r.replaceable = false;
    r.settings = std::make_unique<RenderSettings>(std::move(settings));
    r.reply = [tx = std::move(tx)](RenderOutput out) mutable {
        // A shown picture is no read-back: it is dropped unanswered.
        if (auto* im = std::get_if<LinearImage>(&out)) tx.send(std::move(*im));
    };
    if (!send(std::move(r))) return std::unexpected(Blocked::lost);
    LinearImage image;
    switch (rx.receive_for(image, limit)) {
        case channel::Got::value:
            return image;
        case channel::Got::empty:
            // The thread may just be slow, so this is kept apart from lost: App::render_now gives
            // the thread up only for the latter.
            return std::unexpected(Blocked::timed_out);
        case channel::Got::closed:
            // The reply was destroyed without sending, because the job was skipped, its picture
            // was no read-back or the thread ended.
            break;
    }
    return std::unexpected(Blocked::lost);
}

std::optional<std::string> RenderHandle::try_status() { return status_.try_receive(); }

}  // namespace orvan::render
