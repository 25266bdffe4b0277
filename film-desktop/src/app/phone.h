#pragma once
// Phone mode's start configuration: the "--phone" option shapes the window
// like a phone screen and gives the application its photo sources, a folder
// for saved files, a photo-access provider and a live camera. On the desktop
// the camera is a demo camera that draws a moving test scene.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linear_image.h"

namespace orvan {

// Asks the platform for access to the user's photos; the desktop's does
// nothing.
class PhotoAccess {
  public:
    virtual ~PhotoAccess() = default;
    virtual void prepare() {}
    virtual void refresh() {}
    virtual void request() {}
};

// Answers whether the platform lets the program read the user's photos
// (0: it may not).
class PlatformHook {
  public:
    virtual ~PlatformHook() = default;
    virtual void first() {}
    virtual void second() {}
    virtual std::uint8_t access() = 0;
};

class CameraSource {
  public:
    virtual ~CameraSource() = default;
    virtual std::expected<void, std::string> start() = 0;
    virtual void stop() = 0;
    // The preview frame, or with `full_size` a frame at full resolution;
    // none while stopped.
    virtual std::optional<LinearImage> frame(bool full_size) = 0;
    // How long the camera takes to give a new frame: asked sooner, it would
    // give the last one again. Zero: a new one whenever asked.
    virtual std::chrono::milliseconds frame_interval() const { return {}; }
};

// A portrait test scene in linear light: a gradient, colour bars and a grey
// ramp, with a bright highlight moving on a Lissajous path.
class DemoCamera final : public CameraSource {
  public:
    std::expected<void, std::string> start() override;
    void stop() override;
    std::optional<LinearImage> frame(bool full_size) override;
    // Thirty frames a second, as a phone's camera gives its preview.
    std::chrono::milliseconds frame_interval() const override { return FRAME_INTERVAL; }
    static constexpr std::chrono::milliseconds FRAME_INTERVAL{33};
    // The scene t seconds after the start, at full size or preview size.
    static LinearImage scene(float t, bool full_size);

  private:
    std::optional<std::chrono::steady_clock::time_point> started_;
};

struct PhoneStart {
    std::vector<std::pair<std::string, std::filesystem::path>> sources;
    std::filesystem::path export_folder;
    std::unique_ptr<PhotoAccess> photo_access;
    std::unique_ptr<PlatformHook> platform_hook;  // absent after this start-up
    std::unique_ptr<CameraSource> camera;
};

namespace phone {

// The (label, folder) pairs whose folder is present, in order.
std::vector<std::pair<std::string, std::filesystem::path>> photo_sources(
    std::span<const std::pair<std::string_view, std::optional<std::filesystem::path>>> candidates);

// The first argument exactly "--phone" selects phone mode.
bool phone_mode(std::span<const std::string_view> args);

// The phone start from the system's folders.
PhoneStart make_start();

}  // namespace phone

// The window shapes.
inline constexpr int DESKTOP_WIDTH = 1480, DESKTOP_HEIGHT = 920;
inline constexpr int DESKTOP_MIN_WIDTH = 1100, DESKTOP_MIN_HEIGHT = 680;
inline constexpr int PHONE_WIDTH = 400, PHONE_HEIGHT = 860;

}  // namespace orvan
