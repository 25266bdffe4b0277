/*
 * Provides a camera that computes its picture instead of capturing it, and gathers what phone mode
 * starts with. The camera's only state is its start time: start sets it, frame turns the time
 * since then into a scene, and stop clears it. make_start looks up the user's folders, keeps those
 * that exist as photo sources and hands the camera over behind the CameraSource interface.
 */
#include "app/phone.h"

#include <cmath>

#include "persist/folders.h"

namespace orvan {

// The start time doubles as the running flag. Calling start again while running sets the scene
// back to t = 0.
std::expected<void, std::string> DemoCamera::start() {
    started_ = std::chrono::steady_clock::now();
    return {};
}

void DemoCamera::stop() { started_.reset(); }

std::optional<LinearImage> DemoCamera::frame(bool full_size) {
    if (!started_) return std::nullopt;
    const auto since = std::chrono::steady_clock::now() - *started_;
    // Whole seconds and the remainder are converted apart and then added: 1.5 s gives 1 +
    // 500000000 / 1e9.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    const float t = static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
    return scene(t, full_size);
}

// Depends on its arguments alone, so the same t gives the same picture. Positions are fractions of
// the width and height and both sizes are 9:16, so preview and full-size frames show the same
// composition.
LinearImage DemoCamera::scene(float t, bool full_size) {
    static constexpr float BARS[7][3] = {
        {0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0.05f}, {0.05f, 0.75f, 0.75f}, {0.05f, 0.75f, 0.05f},
        {0.75f, 0.05f, 0.75f}, {0.75f, 0.05f, 0.05f}, {0.05f, 0.05f, 0.75f},
    };
    const std::uint32_t w = full_size ? 720 : 360, h = full_size ? 1280 : 640;
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    // The highlight's centre stays between 0.2 and 0.8 of the width and between 0.40 and 0.70 of
    // the height, so it never leaves the picture.
    const float cx = (0.5f + 0.3f * std::cos(t)) * W, cy = (0.55f + 0.15f * std::sin(1.3f * t)) * H;
    const float s = 0.03f * W;
    // The memory starts out unset, so the loop has to write all four channels of each pixel.
    LinearImage im = LinearImage::uninitialised(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = &im.pixels[(std::size_t{y} * w + x) * 4];
            const float fy = static_cast<float>(y), fx = static_cast<float>(x);
            if (fy < 0.4f * H) {
                const float u = fy / (0.4f * H);
                p[0] = 0.3f * u + 0.08f;
                p[1] = 0.3f * u + 0.15f;
                p[2] = 0.1f * u + 0.5f;
            } else if (fy < 0.7f * H) {
                // Seven equal bars: at x = 100 of 360, 7 * 100 / 360 is 1.94, so bar 1. The cap at
                // 6 keeps the index inside BARS whatever the rounding.
                const auto k =
                    std::min<std::uint32_t>(6, static_cast<std::uint32_t>(std::floor(7 * fx / W)));
                p[0] = BARS[k][0];
                p[1] = BARS[k][1];
                p[2] = BARS[k][2];
            } else {
                // Eight stops across the width, from 5 below middle grey (about 0.0056) to nearly
                // 3 above (about 1.44). The value 0.18 itself falls at 5/8 of the width, x = 225
                // of 360.
                p[0] = p[1] = p[2] = 0.18f * std::exp2(8 * fx / W - 5);
            }
            // A Gaussian spot, 1 at its centre and 1/e at distance s. It is added to the scene, so
            // values go far above 1, with more red than blue.
            const float hl = std::exp(-((fx - cx) * (fx - cx) + (fy - cy) * (fy - cy)) / (s * s));
            p[0] += 40 * hl;
            p[1] += 36 * hl;
            p[2] += 28 * hl;
            p[3] = 1;
        }
    return im;
}

namespace phone {

std::vector<std::pair<std::string, std::filesystem::path>> photo_sources(
    std::span<const std::pair<std::string_view, std::optional<std::filesystem::path>>> candidates) {
    std::vector<std::pair<std::string, std::filesystem::path>> out;
    for (const auto& [label, folder] : candidates)
        if (folder) out.emplace_back(std::string(label), *folder);
    return out;
}

bool phone_mode(std::span<const std::string_view> args) {
    for (std::string_view a : args)
        if (a == "--phone") return true;
    return false;
}

PhoneStart make_start() {
    const auto pictures = folders::pictures_dir();
    const std::pair<std::string_view, std::optional<std::filesystem::path>> candidates[] = {
        {"Pictures", pictures},
        {"Downloads", folders::downloads_dir()},
        {"Home", folders::home_dir()}};
    PhoneStart start;
    start.sources = photo_sources(candidates);
    // Without a pictures folder, saved files go under the system's temporary folder. Only the path
    // is formed here; the folder is not created.
    start.export_folder = (pictures ? *pictures : std::filesystem::temp_directory_path()) / "Orvan";
    start.photo_access = std::make_unique<PhotoAccess>();
    start.camera = std::make_unique<DemoCamera>();
    return start;
}

}  // namespace phone
}  // namespace orvan
