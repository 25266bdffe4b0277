#include "demosaic/demosaic.h"

#include <algorithm>

#include "demosaic/rcd.h"
#include "demosaic/xtrans.h"
#include "parallel.h"
#include "support/check.h"

namespace orvan::demosaic {

void generic_row(std::span<const float> samples, std::size_t width, std::size_t height,
                 const CfaPattern& pattern, std::size_t y, std::span<float> out) {
    check(samples.size() == width * height && out.size() == width * 4 && y < height,
          "demosaic row size must match the picture");
    check(pattern.width * pattern.height == pattern.codes.size() && !pattern.codes.empty(),
          "a colour filter pattern needs its codes");
    const std::size_t pw = pattern.width;
    const std::size_t ph = pattern.height;
    // Colour classes of the rows y − 2 .. y + 2 (clipped), one pattern row each.
    const auto class_row = [&](std::size_t row) { return pattern.codes.data() + (row % ph) * pw; };
    const auto cls = [](std::uint8_t code) { return code == 0 || code == 2 ? code : 1; };

    for (std::size_t x = 0; x < width; ++x) {
        float sum[3];
        int count[3];
        for (std::size_t radius = 1; radius <= 2; ++radius) {
            sum[0] = sum[1] = sum[2] = 0.0f;
            count[0] = count[1] = count[2] = 0;
            const std::size_t r0 = y >= radius ? y - radius : 0;
            const std::size_t r1 = std::min(y + radius, height - 1);
            const std::size_t c0 = x >= radius ? x - radius : 0;
            const std::size_t c1 = std::min(x + radius, width - 1);
            for (std::size_t r = r0; r <= r1; ++r) {
                const std::uint8_t* codes = class_row(r);
                const float* s = samples.data() + r * width;
                for (std::size_t c = c0; c <= c1; ++c) {
                    const int k = cls(codes[c % pw]);
                    sum[k] += s[c];
                    ++count[k];
                }
            }
            if (count[0] != 0 && count[1] != 0 && count[2] != 0) break;
        }
        float* px = out.data() + 4 * x;
        for (int k = 0; k < 3; ++k)
            px[k] = count[k] != 0 ? sum[k] / static_cast<float>(count[k]) : 0.0f;
        px[cls(class_row(y)[x % pw])] = samples[y * width + x];
        px[3] = 1.0f;
    }
}

std::vector<float> generic(std::span<const float> samples, std::size_t width, std::size_t height,
                           const CfaPattern& pattern) {
    std::vector<float> out(width * height * 4, 0.0f);
    parallel::rows(height, [&](std::size_t y) {
        generic_row(samples, width, height, pattern, y,
                    std::span<float>(out).subspan(y * width * 4, width * 4));
    });
    return out;
}

LinearImage demosaic(RawImage raw) {
    LinearImage image;
    image.width = raw.width;
    image.height = raw.height;
    const std::size_t width = raw.width;
    const std::size_t height = raw.height;
    const std::size_t pixels = width * height;
    const auto& kind = raw.layout.kind;
    if (const auto* cfa = std::get_if<SensorLayout::Cfa>(&kind)) {
        const CfaPattern& p = cfa->pattern;
        if (p.is_bayer())
            image.pixels = rcd::demosaic(raw.samples, width, height, p);
        else if (p.is_xtrans())
            image.pixels = xtrans::demosaic(raw.samples, width, height, p);
        else
            image.pixels = generic(raw.samples, width, height, p);
        return image;
    }
    image.pixels.resize(pixels * 4);
    float* out = image.pixels.data();
    const float* s = raw.samples.data();
    if (const auto* ch = std::get_if<SensorLayout::Channels>(&kind)) {
        const std::size_t n = ch->count;
        check(n >= 3 && raw.samples.size() == pixels * n, "RAW samples must match the picture");
        for (std::size_t p = 0; p < pixels; ++p) {
            out[4 * p] = s[n * p];
            out[4 * p + 1] = s[n * p + 1];
            out[4 * p + 2] = s[n * p + 2];
            out[4 * p + 3] = 1.0f;
        }
    } else {
        check(raw.samples.size() == pixels, "RAW samples must match the picture");
        for (std::size_t p = 0; p < pixels; ++p) {
            out[4 * p] = out[4 * p + 1] = out[4 * p + 2] = s[p];
            out[4 * p + 3] = 1.0f;
        }
    }
    return image;
}

}  // namespace orvan::demosaic
