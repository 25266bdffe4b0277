#pragma once
// Test-only: an application built headlessly. The process's configuration
// folder is a temporary one (the data folders are found once per process),
// emptied before every test and removed when the program ends; the render thread runs on the CPU
// road or on the road a test gives; frames run through Dear ImGui without a window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/app.h"
#include "interchange/export.h"
#include "persist/settings_folder.h"
#include "platform/headless.h"
#include "platform/services.h"
#include "support/atomic_file.h"

namespace orvan::testing_app {

namespace fs = std::filesystem;

// A gate the render thread's CPU renders wait at until the test opens it,
// counting the renders that finished.
struct RenderGate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = true;
    int finished = 0;
    void set(bool to) {
        {
            std::lock_guard g(lock);
            open = to;
        }
        opened.notify_all();
    }
    int done() {
        std::lock_guard g(lock);
        return finished;
    }
};

// The CPU render road behind `gate`: a render waits until the gate is open,
// or `limit` has passed when one is given.
inline render::Engine gated_engine(std::shared_ptr<RenderGate> gate,
                                   std::optional<std::chrono::milliseconds> limit = {}) {
    render::Engine e = render::cpu_engine("for the tests");
    e.cpu = [gate, limit, inner = e.cpu](pipeline::Session& session,
                                         const render::RenderSettings& s,
                                         const LensCorrection& lens) {
        {
            std::unique_lock g(gate->lock);
            const auto is_open = [&] { return gate->open; };
            if (limit)
                gate->opened.wait_for(g, *limit, is_open);
            else
                gate->opened.wait(g, is_open);
        }
        LinearImage out = inner(session, s, lens);
        std::lock_guard g(gate->lock);
        ++gate->finished;
        return out;
    };
    return e;
}

// The program's configuration folder, removed when the program ends (by the
// process that made it only: a forked child ending must not take it from
// its parent).
struct ConfigRoot {
    pid_t owner = ::getpid();
    fs::path path;
    ConfigRoot() : path(fs::temp_directory_path() / ("orvan-app-test-" + std::to_string(owner))) {
        fs::create_directories(path);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ConfigRoot(const ConfigRoot&) = delete;
    ConfigRoot& operator=(const ConfigRoot&) = delete;
    ~ConfigRoot() {
        if (::getpid() != owner) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

inline fs::path config_root() {
    static const ConfigRoot root;
    return root.path;
}

// Chosen before main: the process finds its folders once, at their first
// use, and a test without this fixture (an App of its own) may come first;
// every program then keeps to its own folder, never the user's nor one
// another program shares.
[[maybe_unused]] inline const fs::path config_root_at_start = config_root();

inline fs::path settings_folder() { return config_root() / "Orvan" / "settings"; }

inline std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
inline void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A warm gradient.
inline LinearImage warm_gradient(std::uint32_t w, std::uint32_t h) {
    LinearImage im = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = &im.pixels[(std::size_t{y} * w + x) * 4];
            p[0] = 0.05f + 0.8f * x / w;
            p[1] = 0.05f + 0.5f * y / h;
            p[2] = 0.1f;
            p[3] = 1;
        }
    return im;
}

// A small photo of a warm gradient (its format by the name's extension),
// written into the folder.
inline fs::path write_photo(const fs::path& folder, const std::string& name, std::uint32_t w,
                            std::uint32_t h) {
    const fs::path path = folder / name;
    EXPECT_TRUE(photo_export::write_photo_default(warm_gradient(w, h), path));
    return path;
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(config_root() / "Orvan");
        scratch_ = config_root() / "scratch";
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        gui_ = std::make_unique<platform::HeadlessGui>(1480, 920);
        ASSERT_EQ(settings::settings_dir(), settings_folder())
            << "the tests would read and write a folder outside their own";
    }
    void TearDown() override {
        drop_app();
        gui_.reset();
    }

    // The App's render handle, at its end, closes the job channel and waits
    // up to 20 s for the thread to finish the jobs it holds, then joins it
    // (one still stuck after that is detached and left running). The
    // blocking render queued first returns once the thread has finished
    // everything before it, so the App goes with its thread idle.
    void drop_app() {
        if (app_ && app_->render && app_->framed_image)
            (void)app_->render->render_blocking(app_->effective_settings());
        app_.reset();
    }

    App& make(render::Engine engine = render::cpu_engine("for the tests"),
              std::optional<PhoneStart> phone = {}) {
        drop_app();
        services_ = platform::headless_services();
        app_ = std::make_unique<App>(std::move(phone), services_, std::move(engine));
        return *app_;
    }
    // Phone mode with a demo camera and no system folders.
    App& make_phone() {
        PhoneStart start;
        start.export_folder = scratch_ / "Orvan";
        start.photo_access = std::make_unique<PhotoAccess>();
        start.camera = std::make_unique<DemoCamera>();
        return make(render::cpu_engine("for the tests"), std::move(start));
    }

    // A photo taken in as the loader hands it over: a flat grey preview of
    // w × h standing for the photo at `path` (which need not exist).
    void take_in(App& app, const fs::path& path, std::uint32_t w, std::uint32_t h,
                 float grey = 0.18f) {
        PhotoLoaded::Loaded loaded;
        loaded.preview = LinearImage::zeros(w, h);
        for (std::size_t p = 0; p < loaded.preview.pixels.size(); p += 4)
            loaded.preview.pixels[p] = loaded.preview.pixels[p + 1] = loaded.preview.pixels[p + 2] =
                grey,
            loaded.preview.pixels[p + 3] = 1;
        loaded.size = {w, h};
        app.take_opened_photo(path, std::move(loaded));
    }

    // One frame of the application.
    platform::Frame frame(platform::Frame f = {}) {
        gui_->frame([&] { app_->update(f); });
        return f;
    }

    // Frames until `done` holds (at most `seconds`).
    template <class F>
    bool frames_until(F done, double seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A press at `at`, moved 30 points right when `drag`, and released, a
    // frame for each step.
    void press_at(ImVec2 at, bool drag) {
        ImGuiIO& io = gui_->io();
        io.MousePos = at;
        io.MouseDown[0] = false;
        frame();
        io.MouseDown[0] = true;
        frame();
        if (drag) {
            io.MousePos = ImVec2(at.x + 30, at.y);
            frame();
        }
        io.MouseDown[0] = false;
        frame();
    }

    // The wheel over the inspector until the section lies in its sight.
    bool scroll_into_sight(develop::Section s) {
        ImGuiIO& io = gui_->io();
        const ImVec2 over_inspector(io.DisplaySize.x - 100, 400);
        for (int i = 0; i < 200 && !app_->section_in_sight(s); ++i) {
            io.MousePos = over_inspector;
            io.MouseWheel = -5;
            frame();
            io.MouseWheel = 0;
            frame();
        }
        return app_->section_in_sight(s);
    }

    fs::path scratch_;
    platform::Services services_;
    std::unique_ptr<platform::HeadlessGui> gui_;
    std::unique_ptr<App> app_;
};

}  // namespace orvan::testing_app
