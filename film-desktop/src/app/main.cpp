// The program's entry: reads the one start option ("--phone"), fixes the
// window's size, title and icon, and runs the window's loop with the
// application built inside it.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "platform/fonts.h"
#include "platform/window.h"

extern "C" {
extern const std::uint8_t orvan_icon_png[], orvan_icon_png_end[];
}

namespace {

class Program final : public orvan::platform::Application {
  public:
    Program(std::optional<orvan::PhoneStart> phone, orvan::platform::Services services)
        : app_(std::make_unique<orvan::App>(std::move(phone), std::move(services))) {}
    bool before_frame() override {
        if (fonts_built_) return false;
        fonts_built_ = true;
        if (app_->phone)
            orvan::fonts::install_default();
        else
            orvan::fonts::install();
        return true;
    }
    void update(orvan::platform::Frame& frame) override { app_->update(frame); }
    void on_exit() override { app_->on_exit(); }

  private:
    std::unique_ptr<orvan::App> app_;
    bool fonts_built_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv, argv + argc);
    const bool phone = orvan::phone::phone_mode(args);
    orvan::platform::WindowSettings settings;
    settings.title = "Orvan";
    if (phone) {
        settings.width = orvan::PHONE_WIDTH;
        settings.height = orvan::PHONE_HEIGHT;
    } else {
        settings.width = orvan::DESKTOP_WIDTH;
        settings.height = orvan::DESKTOP_HEIGHT;
        settings.minimum = std::pair{orvan::DESKTOP_MIN_WIDTH, orvan::DESKTOP_MIN_HEIGHT};
    }
    settings.icon_png = std::span<const std::uint8_t>(orvan_icon_png, orvan_icon_png_end);
    std::optional<orvan::PhoneStart> start;
    if (phone) start = orvan::phone::make_start();
    const int result = orvan::platform::run(settings, [&](orvan::platform::Services services) {
        return std::make_unique<Program>(std::move(start), std::move(services));
    });
    // Every worker of ours was asked to stop (an export was let finish its
    // file) and joined before `run` returned (the App waits for them when it
    // goes, the window already hidden). Static destructors are skipped all
    // the same: a render thread left behind in a GPU driver that stopped
    // answering is detached, not joined, and must not race with them.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}
