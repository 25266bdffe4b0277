/*
 * Runs two tools on the shown photo: dragging the crop box, and setting the white balance from a
 * clicked grey spot. The geometry is in plain functions that work in fractions of the photo, 0 to
 * 1; the App methods turn pointer positions into fractions, call them and draw. A crop drag lives
 * in crop_tool from press to release, and each frame works out the box from the one at the press.
 * A pick goes from the pointer to a pixel of framed_image, to a local mean, to a solved
 * temperature and tint.
 */
#include "app/photo_tools.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/photo_view.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "edit/analysis/auto.h"

namespace orvan {

namespace photo_tools {

// The reach is given per axis because equal distances on screen are different fractions of width
// and height. Corners come before edges, and where a small box puts two sides in reach, top beats
// bottom and left beats right. With a box from 0.2 to 0.8 and a reach of 0.02, (0.21, 0.19) is
// top_left and (0.21, 0.5) is left. The negated test also turns a NaN position into NO_HANDLE.
std::uint8_t grab_handle(const CropRect& crop, float x, float y, float gx, float gy) {
    if (!(x >= crop.left - gx && x <= crop.right + gx && y >= crop.top - gy &&
          y <= crop.bottom + gy))
        return NO_HANDLE;
    const bool near_left = std::abs(x - crop.left) <= gx;
    const bool near_right = std::abs(x - crop.right) <= gx;
    if (std::abs(y - crop.top) <= gy) return near_left ? top_left : near_right ? top_right : top;
    if (std::abs(y - crop.bottom) <= gy)
        return near_left ? bottom_left : near_right ? bottom_right : bottom;
    return near_left ? left : near_right ? right : inside;
}

// `start` is the box at the press and dx, dy the whole movement since then, not the step since the
// last frame. Passing the current box instead would add the movement again on each frame.
CropRect crop_handles(const CropRect& start, std::uint8_t handle, float dx, float dy, bool locked,
                      float ratio) {
    const float L = start.left, T = start.top, R = start.right, B = start.bottom;
    if (!std::isfinite(dx)) dx = 0;
    if (!std::isfinite(dy)) dy = 0;
    // std::clamp with a lower bound above the upper one is undefined: the
    // upper bound wins here.
    const auto clamp = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
    if (handle == inside) {
        // The movement is limited, not the sides, so the box keeps its size at the photo's edge:
        // with R = 0.9, a dx of 0.3 becomes 0.1.
        const float mx = clamp(dx, -L, 1 - R), my = clamp(dy, -T, 1 - B);
        return {L + mx, T + my, R + mx, B + my};
    }
    const bool moves_left = handle == left || handle == top_left || handle == bottom_left;
    const bool moves_right = handle == right || handle == top_right || handle == bottom_right;
    const bool moves_top = handle == top || handle == top_left || handle == top_right;
    const bool moves_bottom = handle == bottom || handle == bottom_left || handle == bottom_right;
    // A ratio that is zero, negative, NaN or infinite is treated as unlocked, as the locked branch
    // divides by it.
    if (!locked || !(ratio > 0) || !std::isfinite(ratio)) {
        CropRect c = start;
        // Each moving side stops MIN_SIDE short of the opposite one, so the sides cannot cross and
        // swap.
        if (moves_left) c.left = clamp(L + dx, 0, R - MIN_SIDE);
        if (moves_right) c.right = clamp(R + dx, L + MIN_SIDE, 1);
        if (moves_top) c.top = clamp(T + dy, 0, B - MIN_SIDE);
        if (moves_bottom) c.bottom = clamp(B + dy, T + MIN_SIDE, 1);
        return c;
    }
    // Locked: the box grows or shrinks from the opposite edge or corner (its
    // centre across an edge) and keeps width = ratio × height in fractions.
    const float f = ratio;
    // The point that stays put: the opposite side on an axis that moves, the middle of the box on
    // one that does not.
    const float x0 = moves_left ? R : moves_right ? L : (L + R) / 2;
    const float y0 = moves_top ? B : moves_bottom ? T : (T + B) / 2;
    // The widest box that can grow from x0 and stay in the photo. From a centre it grows both
    // ways, so the nearer edge counts twice: a centre at 0.4 leaves 0.8.
    const float room_x = moves_left ? x0 : moves_right ? 1 - x0 : 2 * std::min(x0, 1 - x0);
    const float room_y = moves_top ? y0 : moves_bottom ? 1 - y0 : 2 * std::min(y0, 1 - y0);
    // An axis the handle does not move asks for 0, which leaves the size to the other axis.
    const float want_w = moves_left ? R - (L + dx) : moves_right ? (R + dx) - L : 0;
    const float want_h = moves_top ? B - (T + dy) : moves_bottom ? (B + dy) - T : 0;
    // The axis asking for the larger box wins. With f = 1.5, a wanted width of 0.3 and height of
    // 0.4, the width is max(0.3, 0.6) = 0.6 and the height 0.4.
    float w = std::max(want_w, f * want_h);
    // Both limits are put as widths: f * room_y is the width at which the height fills its room.
    w = std::min({w, room_x, f * room_y});
    // MIN_SIDE * f is the width whose height is MIN_SIDE, so neither side gets shorter than that.
    w = std::max({w, MIN_SIDE, MIN_SIDE * f});
    const float h = w / f;
    CropRect c;
    c.left = moves_left ? x0 - w : moves_right ? x0 : x0 - w / 2;
    c.right = c.left + w;
    c.top = moves_top ? y0 - h : moves_bottom ? y0 : y0 - h / 2;
    c.bottom = c.top + h;
    return c;
}

std::optional<float> locked_ratio(std::uint8_t shape, bool upright, float turned_w,
                                  float turned_h) {
    if (shape == 0 || shape >= CROP_SHAPES.size() || !(turned_w > 0) || !(turned_h > 0))
        return std::nullopt;
    // Shape 1 is the photo's own shape, which always comes out as 1 in fractions and ignores
    // `upright`. Entries of CROP_SHAPES from 2 on must hold a ratio, since it is read unchecked.
    float r = shape == 1 ? turned_w / turned_h : *CROP_SHAPES[shape].ratio;
    if (shape != 1 && upright) r = 1 / r;
    return r * turned_h / turned_w;
}

// At most 0.4 of a side, so the two brackets along it do not meet: a box 30 wide and taller than
// that gets 12 each, with 6 between them.
float bracket_length(float w, float h) { return std::min({16.0f, 0.4f * w, 0.4f * h}); }

// fx and fy are fractions of the photo with its border; `sides` holds the border's left, top,
// right and bottom in pixels. With w = 1000 and 100 on either side, fx = 0.5 is pixel 1200 * 0.5 -
// 100 = 500, and fx = 0.05 gives -40, on the border, so none.
std::optional<std::array<std::uint32_t, 2>> pixel_under(float fx, float fy, std::uint32_t w,
                                                        std::uint32_t h,
                                                        std::array<std::uint32_t, 4> sides) {
    const float tx =
        static_cast<float>(w + sides[0] + sides[2]) * fx - static_cast<float>(sides[0]);
    const float ty =
        static_cast<float>(h + sides[1] + sides[3]) * fy - static_cast<float>(sides[1]);
    if (!(tx >= 0 && tx < static_cast<float>(w) && ty >= 0 && ty < static_cast<float>(h)))
        return std::nullopt;
    // A very large w can round up when made a float, so the result is held to the last pixel.
    return std::array{std::min(static_cast<std::uint32_t>(tx), w - 1),
                      std::min(static_cast<std::uint32_t>(ty), h - 1)};
}

// Averages the 5 × 5 block around the pixel, so that one noisy pixel does not decide the colour.
// Places outside the image are skipped and not counted: at corner (0, 0) nine pixels remain.
// Coordinates are signed so that going two below 0 does not wrap round.
std::array<float, 3> mean_around(const LinearImage& image, std::uint32_t x, std::uint32_t y) {
    std::array<double, 3> sum{};
    std::size_t n = 0;
    const std::int64_t w = image.width, h = image.height;
    for (std::int64_t j = std::int64_t{y} - 2; j <= std::int64_t{y} + 2; ++j)
        for (std::int64_t i = std::int64_t{x} - 2; i <= std::int64_t{x} + 2; ++i) {
            if (i < 0 || j < 0 || i >= w || j >= h) continue;
            const float* p = &image.pixels[static_cast<std::size_t>((j * w + i) * 4)];
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++n;
        }
    if (n == 0) return {0, 0, 0};
    return {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
            static_cast<float>(sum[2] / n)};
}

std::string white_balance_status(float temperature, float tint, bool beyond_reach) {
    // Signed, but a value that rounds to nothing is plain "0".
    const auto shown = [](float v) {
        const int r = static_cast<int>(std::lround(v * 100));
        return r == 0 ? std::string("0") : fmt::format("{:+d}", r);
    };
    return fmt::format(
        "White balance: temperature {}, tint {}{}", shown(temperature), shown(tint),
        beyond_reach ? " (as far as it goes: that colour is stronger than the sliders reach)" : "");
}

namespace {

ImGuiMouseCursor cursor_of(std::uint8_t handle) {
    switch (handle) {
        case top_left:
        case bottom_right:
            return ImGuiMouseCursor_ResizeNWSE;
        case top_right:
        case bottom_left:
            return ImGuiMouseCursor_ResizeNESW;
        case top:
        case bottom:
            return ImGuiMouseCursor_ResizeNS;
        case left:
        case right:
            return ImGuiMouseCursor_ResizeEW;
        default:
            return ImGuiMouseCursor_Hand;
    }
}

}  // namespace

}  // namespace photo_tools

// r is the photo's left, top, right and bottom on screen. The pointer is handled before the
// drawing, so the box drawn is already the one moved in this frame.
void App::crop_overlay(const view::ImageResponse& response, std::array<float, 4> r) {
    using namespace photo_tools;
    const float pw = r[2] - r[0], ph = r[3] - r[1];
    if (!(pw > 0 && ph > 0) || !preview) return;
    const ImGuiIO& io = ImGui::GetIO();
    const auto fraction = [&](ImVec2 p) { return ImVec2((p.x - r[0]) / pw, (p.y - r[1]) / ph); };
    const float gx = GRAB / pw, gy = GRAB / ph;
    CropRect& crop = framing.crop;
    // Only the press has to be on the photo. After that the drag goes on while the button is held,
    // even with the pointer outside, until the release resets the handle.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && (response.hovered || response.active)) {
        const ImVec2 at = fraction(io.MouseClickedPos[ImGuiMouseButton_Left]);
        crop_tool.handle = grab_handle(crop, at.x, at.y, gx, gy);
        crop_tool.start = crop;
        crop_tool.press = {at.x, at.y};
    } else if (!io.MouseDown[ImGuiMouseButton_Left]) {
        crop_tool.handle = NO_HANDLE;
    }
    if (crop_tool.handle == NO_HANDLE) {
        if (response.hovered) {
            const ImVec2 at = fraction(io.MousePos);
            if (const auto h = grab_handle(crop, at.x, at.y, gx, gy); h != NO_HANDLE)
                ImGui::SetMouseCursor(cursor_of(h));
        }
    } else {
        const ImVec2 at = fraction(io.MousePos);
        // An odd number of quarter turns swaps the sides: a 6000 × 4000 preview is 4000 × 6000 as
        // shown, and the ratio has to go by that.
        const bool odd = framing.quarter_turns % 2 == 1;
        const float tw = static_cast<float>(odd ? preview->height : preview->width);
        const float th = static_cast<float>(odd ? preview->width : preview->height);
        const auto ratio = locked_ratio(crop_tool.shape, crop_tool.upright, tw, th);
        crop = crop_handles(crop_tool.start, crop_tool.handle, at.x - crop_tool.press[0],
                            at.y - crop_tool.press[1], ratio.has_value(), ratio.value_or(0));
        ImGui::SetMouseCursor(cursor_of(crop_tool.handle));
    }

    ImDrawList* d = ImGui::GetWindowDrawList();
    d->PushClipRect(ImVec2(r[0], r[1]), ImVec2(r[2], r[3]), true);
    const float x0 = r[0] + crop.left * pw, x1 = r[0] + crop.right * pw;
    const float y0 = r[1] + crop.top * ph, y1 = r[1] + crop.bottom * ph;
    const ImU32 shade = IM_COL32(0, 0, 0, 150);
    // The four rectangles do not overlap: top and bottom run the full width, and the side ones
    // fill only the height between them. An overlap would show darker, as the shade is
    // translucent.
    d->AddRectFilled(ImVec2(r[0], r[1]), ImVec2(r[2], y0), shade);
    d->AddRectFilled(ImVec2(r[0], y1), ImVec2(r[2], r[3]), shade);
    d->AddRectFilled(ImVec2(r[0], y0), ImVec2(x0, y1), shade);
    d->AddRectFilled(ImVec2(x1, y0), ImVec2(r[2], y1), shade);
    // White at alpha 90: the window blends straight alpha.
    const ImU32 thirds = IM_COL32(255, 255, 255, 90);
    for (int i = 1; i <= 2; ++i) {
        const float x = x0 + (x1 - x0) * static_cast<float>(i) / 3;
        const float y = y0 + (y1 - y0) * static_cast<float>(i) / 3;
        d->AddLine(ImVec2(x, y0), ImVec2(x, y1), thirds, 1);
        d->AddLine(ImVec2(x0, y), ImVec2(x1, y), thirds, 1);
    }
    d->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(255, 255, 255, 255), 0, 0, 1);
    const float len = bracket_length(x1 - x0, y1 - y0);
    const ImU32 accent = theme::palette(theme::current_index()).accent.u32();
    // sx and sy are the signs that point both arms from a corner into the box.
    const auto bracket = [&](float x, float y, float sx, float sy) {
        d->AddLine(ImVec2(x, y), ImVec2(x + sx * len, y), accent, 3);
        d->AddLine(ImVec2(x, y), ImVec2(x, y + sy * len), accent, 3);
    };
    bracket(x0, y0, 1, 1);
    bracket(x1, y0, -1, 1);
    bracket(x0, y1, 1, -1);
    bracket(x1, y1, -1, -1);
    d->PopClipRect();
}

void App::white_balance_picker(const view::ImageResponse& response, std::array<float, 4> r) {
    const float pw = r[2] - r[0], ph = r[3] - r[1];
    const ImVec2 m = ImGui::GetIO().MousePos;
    const bool on_photo = m.x >= r[0] && m.x <= r[2] && m.y >= r[1] && m.y <= r[3];
    ImDrawList* d = ImGui::GetWindowDrawList();
    if (response.hovered && on_photo) {
        // The ring is the pointer: the toolkit has no crosshair of its own.
        ImGui::SetMouseCursor(ImGuiMouseCursor_None);
        // The wider dark ring goes under the accent one, to set it off from a bright photo.
        d->AddCircle(m, 7, IM_COL32(0, 0, 0, 140), 0, 3.5f);
        d->AddCircle(m, 7, theme::palette(theme::current_index()).accent.u32(), 0, 1.5f);
        d->AddLine(ImVec2(m.x - 2, m.y), ImVec2(m.x + 3, m.y), IM_COL32(255, 255, 255, 200), 1);
        d->AddLine(ImVec2(m.x, m.y - 2), ImVec2(m.x, m.y + 3), IM_COL32(255, 255, 255, 200), 1);
    }
    widgets::photo_badge(d, ImVec2(r[0], r[1]), ImVec2(r[2], r[3]),
                         "Click something grey or white · Esc", widgets::Placement::left);
    if (!response.clicked || !on_photo || !(pw > 0 && ph > 0)) return;
    grey_picker = false;
    if (!framed_image) return;
    const std::uint32_t w = framed_image->width, h = framed_image->height;
    Border::Sides sides{};
    // Stays all zero when no border is shown, and the pointer's fraction then maps straight onto
    // the image.
    if (border.style != BorderStyle::None && !whole_frame()) sides = Border::sides(border, w, h);
    const auto px = photo_tools::pixel_under((m.x - r[0]) / pw, (m.y - r[1]) / ph, w, h, sides);
    if (!px) {
        status = "That's the border: click on the photo";
        return;
    }
    const auto picked = photo_tools::mean_around(*framed_image, (*px)[0], (*px)[1]);
    // The solver gets the effective parameters, LUT and stock, not the bare settings, so it starts
    // from the look in effect.
    const render::RenderSettings effective = effective_settings();
    auto solved = automatic::white_balance_from_pick(picked, effective.params, effective.lut.get(),
                                                     effective.stock.get());
    if (!solved) {
        status = fmt::format("Could not pick the white balance: {}", solved.error());
        return;
    }
    const float st = solved->settings.temperature, si = solved->settings.tint;
    // The solved value belongs with the effective parameters, which may differ from the stored
    // settings, so only the change is added. With 0.1 stored, 0.3 effective and 0.5 solved, the
    // new setting is 0.1 + 0.5 - 0.3 = 0.3.
    settings.temperature =
        std::clamp(settings.temperature + st - effective.params.temperature, -1.0f, 1.0f);
    settings.tint = std::clamp(settings.tint + si - effective.params.tint, -1.0f, 1.0f);
    needs_render = true;
    // Whether the reach ran out is judged by the solver's own values, not by the clamped settings.
    status = photo_tools::white_balance_status(settings.temperature, settings.tint,
                                               std::abs(st) >= 1 || std::abs(si) >= 1);
}

}  // namespace orvan
