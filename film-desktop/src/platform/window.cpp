#include "platform/window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include "photo/codecs.h"
#include "platform/cursors.h"
#include "platform/draw_key.h"
#include "platform/gtk_dialogs.h"

namespace orvan::platform {

namespace {

Uint32 wake_event = 0;

class SdlWaker final : public Waker {
  public:
    void wake() override {
        SDL_Event e{};
        e.type = wake_event;
        SDL_PushEvent(&e);  // thread-safe
    }
};

class SdlClipboard final : public Clipboard {
  public:
    std::string text() override {
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        SDL_free(t);
        return s;
    }
    void set_text(std::string_view t) override { SDL_SetClipboardText(std::string(t).c_str()); }
};

class GlTexture final : public Texture {
  public:
    GlTexture(GLuint id, std::uint32_t w, std::uint32_t h, std::string name)
        : id_(id), w_(w), h_(h), name_(std::move(name)) {}
    ~GlTexture() override { glDeleteTextures(1, &id_); }
    void* id() const override { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id_)); }
    std::uint32_t width() const override { return w_; }
    std::uint32_t height() const override { return h_; }
    const std::string& name() const override { return name_; }

  private:
    GLuint id_;
    std::uint32_t w_, h_;
    std::string name_;
};

// Textures of the window's GL context; used on the GUI thread only.
class GlTextures final : public TextureStore {
  public:
    GlTextures() {
        GLint side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        max_ = side > 0 ? static_cast<std::uint32_t>(side) : 2048;
        generate_mipmap_ =
            reinterpret_cast<GenerateMipmap>(SDL_GL_GetProcAddress("glGenerateMipmap"));
    }
    TextureHandle load(std::string_view name, const Picture& picture) override {
        const Picture fit = fitted(picture, max_);
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        // A picture drawn smaller than its pixels (the 2048-pixel preview
        // fitted to the view, a thumbnail in a smaller cell) is read from
        // its mipmaps: sampled from the full picture alone, fine detail such
        // as a canvas weave or fabric shows as stripes that are not in the
        // photo.
        const bool mipmaps = generate_mipmap_ != nullptr && !fit.pixels.empty();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mipmaps ? 0x2703 : GL_LINEAR);  // GL_LINEAR_MIPMAP_LINEAR
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 0x812F);  // GL_CLAMP_TO_EDGE
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, 0x812F);
        glTexParameteri(GL_TEXTURE_2D, 0x813D, mipmaps ? 1000 : 0);  // GL_TEXTURE_MAX_LEVEL
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(fit.width),
                     static_cast<GLsizei>(fit.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     fit.pixels.empty() ? nullptr : fit.pixels.data());
        if (mipmaps) generate_mipmap_(GL_TEXTURE_2D);
        ++made_;
        return std::make_shared<GlTexture>(id, fit.width, fit.height, std::string(name));
    }
    std::uint32_t max_side() const override { return max_; }
    // Textures made so far: part of what a frame drew (see draw_key).
    std::uint64_t made() const { return made_; }

  private:
    using GenerateMipmap = void (*)(GLenum);
    std::uint32_t max_ = 2048;
    std::uint64_t made_ = 0;
    GenerateMipmap generate_mipmap_ = nullptr;
};

std::uint8_t mods_of(Uint16 m) {
    std::uint8_t out = 0;
    if (m & KMOD_CTRL) out |= ctrl;
    if (m & KMOD_SHIFT) out |= shift;
    if (m & KMOD_ALT) out |= alt;
    if (m & KMOD_GUI) out |= super;
    return out;
}

// Window events after which the window's surface holds no frame of ours (or
// one of another size), so the next frame is drawn whatever it shows.
bool surface_lost(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

// One SDL event into the frame; false when the window is to close.
bool take(const SDL_Event& e, Frame& frame, SDL_Window* window, Clipboard& clipboard,
          bool& redraw) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE &&
                e.window.windowID == SDL_GetWindowID(window))
                return false;
            if (surface_lost(e.window)) redraw = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyEvent k{static_cast<int>(e.key.keysym.scancode), static_cast<int>(e.key.keysym.sym),
                       e.type == SDL_KEYDOWN, e.key.repeat != 0, mods_of(e.key.keysym.mod)};
            frame.events.emplace_back(k);
            // Dear ImGui 1.86 pastes only into its own text fields; elsewhere
            // a paste is the page's, as text.
            if (k.pressed && !k.repeat && e.key.keysym.sym == SDLK_v && (k.mods & ctrl) &&
                !ImGui::GetIO().WantTextInput)
                frame.events.emplace_back(PasteEvent{clipboard.text()});
            break;
        }
        case SDL_TEXTINPUT:
            frame.events.emplace_back(TextEvent{e.text.text});
            break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                frame.dropped.emplace_back(std::filesystem::u8path(e.drop.file));
                SDL_free(e.drop.file);
            }
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

std::optional<Picture> decode_icon(std::span<const std::uint8_t> png) {
    if (png.empty()) return std::nullopt;
    auto decoded = codecs::decode_png(png, false);
    if (!decoded) return std::nullopt;
    const LinearImage& im = decoded->image;
    Picture p{im.width, im.height, std::vector<std::uint8_t>(im.pixels.size())};
    for (std::size_t i = 0; i < im.pixels.size(); ++i)
        p.pixels[i] =
            static_cast<std::uint8_t>(std::lround(std::clamp(im.pixels[i], 0.0f, 1.0f) * 255.0f));
    return p;
}

int run(const WindowSettings& settings, const Creator& create) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "orvan: could not open a window: %s\n", SDL_GetError());
        return 1;
    }
    wake_event = SDL_RegisterEvents(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow(
        settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings.width,
        settings.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "orvan: could not open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    if (settings.minimum)
        SDL_SetWindowMinimumSize(window, settings.minimum->first, settings.minimum->second);
    if (const auto icon = decode_icon(settings.icon_png)) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(icon->pixels.data()), static_cast<int>(icon->width),
            static_cast<int>(icon->height), 32, static_cast<int>(icon->width * 4),
            SDL_PIXELFORMAT_RGBA32);
        if (s) {
            SDL_SetWindowIcon(window, s);
            SDL_FreeSurface(s);
        }
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        std::fprintf(stderr, "orvan: could not open a window: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 150");

    auto clipboard = std::make_shared<SdlClipboard>();
    auto textures = std::make_shared<GlTextures>();
    Services services{std::make_shared<SdlWaker>(), textures, clipboard, gtk_dialogs()};
    std::unique_ptr<Application> app = create(services);

    // The display's refresh interval (60 Hz when it does not say).
    SDL_DisplayMode mode{};
    const int rate = SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0
                         ? mode.refresh_rate
                         : 60;
    const std::chrono::milliseconds shown_every(std::max(1, 1000 / rate));

    bool running = true;
    // Frames still to draw before the loop may sleep: Dear ImGui settles a
    // hover or a click one frame after the input that caused it.
    int due = 2;
    std::optional<std::chrono::milliseconds> wait;
    bool drawn = false;
    // The key of the frame on the screen, and whether the screen must be
    // drawn whatever the next frame's key.
    std::uint64_t shown = 0;
    bool redraw = true;
    while (running) {
        Frame frame;
        frame.shown_every = shown_every;
        SDL_Event e;
        if (due == 0) {
            const int ms = wait ? static_cast<int>(wait->count()) : -1;
            const int got = ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms);
            if (got) {
                running = take(e, frame, window, *clipboard, redraw);
                due = 2;
            } else {
                due = 1;
            }
        }
        while (running && SDL_PollEvent(&e)) {
            running = take(e, frame, window, *clipboard, redraw);
            due = 2;
        }
        if (!running) break;
        // The renderer makes its font texture on its first frame itself.
        if (app->before_frame() && drawn) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            redraw = true;
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // The backend reads the pointer from X's global state, which SDL
        // refreshes from raw motion events; pointers that send none (X test
        // input, some remote desktops) would freeze it between clicks. Over
        // the window the pointer of the window's own motion events is used,
        // also while a button is held, or a drag would not move.
        if (SDL_GetMouseFocus() == window) {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
        }
        ImGui::NewFrame();
        app->update(frame);
        cursors::apply_open_hand();
        ImGui::Render();
        // A frame that draws what the screen already shows is not drawn
        // again: hovering parts that do not light up, or a frame Dear ImGui
        // takes to settle, costs no rasterising.
        const std::uint64_t key = draw_key(*ImGui::GetDrawData(), textures->made());
        if (redraw || key != shown) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            glViewport(0, 0, w, h);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            SDL_GL_SwapWindow(window);
            shown = key;
            redraw = false;
        }
        drawn = true;
        if (due > 0) --due;
        wait = frame.repaint;
        if (wait && wait->count() == 0) due = std::max(due, 1);
    }
    // The window goes at once; the work still under way winds down behind
    // it (the application asks its workers to stop, lets an export finish
    // its file, and waits for them when it goes), so closing never shows a
    // frozen window.
    SDL_HideWindow(window);
    SDL_PumpEvents();
    app->on_exit();
    app.reset();
    services = {};
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace orvan::platform
