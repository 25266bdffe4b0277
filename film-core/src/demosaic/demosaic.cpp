/*
 * Turns RAW samples into pictures of four floats per pixel, the fourth set to 1 on the paths
 * written here. demosaic() chooses by sensor layout: Bayer and X-Trans patterns go to their own
 * modules, other colour filter patterns to the neighbourhood average below, and layouts without a
 * pattern are copied pixel by pixel. The average runs from generic() through generic_row() to
 * generic_columns(). Each row reads the shared samples and writes only its own part of the output,
 * which lets the rows run in parallel.
 */
#include "demosaic/demosaic.h"

#include <algorithm>

#include "demosaic/rcd.h"
#include "demosaic/xtrans.h"
#include "parallel.h"
#include "support/check.h"

namespace orvan::demosaic {

namespace {

// Codes 0 and 2 keep their own channel; every other code counts as 1, so a pattern with a code 3
// still fills three channels.
int colour_class(std::uint8_t code) { return code == 0 || code == 2 ? code : 1; }

// Sums and counts of each colour class over rows r0..r1, columns c0..c1.
void gather(std::span<const float> samples, std::size_t width, const CfaPattern& pattern,
            std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1, float (&sum)[3],
            int (&count)[3]) {
    // Cleared here because generic_columns() may call this again with arrays that still hold the
    // sums of the smaller window.
    sum[0] = sum[1] = sum[2] = 0.0f;
    count[0] = count[1] = count[2] = 0;
    for (std::size_t r = r0; r <= r1; ++r) {
        // The pattern repeats from the picture's top left corner, so picture coordinates modulo
        // its size find the code.
        const std::uint8_t* codes = pattern.codes.data() + (r % pattern.height) * pattern.width;
        const float* s = samples.data() + r * width;
        for (std::size_t c = c0; c <= c1; ++c) {
            const int k = colour_class(codes[c % pattern.width]);
            sum[k] += s[c];
            ++count[k];
        }
    }
}

}  // namespace

void generic_row(std::span<const float> samples, std::size_t width, std::size_t height,
                 const CfaPattern& pattern, std::size_t y, std::span<float> out) {
    generic_columns(samples, width, height, pattern, y, 0, width, out);
}

// Fills columns x0 up to but not including x1 of row y and leaves the rest of out alone; out is
// the whole row, indexed by picture column. Each channel is the mean of its class in the 3 × 3
// window around the photosite, or in 5 × 5 when the smaller window lacks a class.
void generic_columns(std::span<const float> samples, std::size_t width, std::size_t height,
                     const CfaPattern& pattern, std::size_t y, std::size_t x0, std::size_t x1,
                     std::span<float> out) {
    // These conditions bound the pointer arithmetic below; y < height also rules out an empty
    // picture, where height - 1 would wrap around.
    check(samples.size() == width * height && out.size() == width * 4 && y < height && x0 <= x1 &&
              x1 <= width,
          "demosaic row size must match the picture");
    // Codes that are not empty and match width × height mean neither side is 0, so the modulo
    // operations cannot divide by zero.
    check(pattern.width * pattern.height == pattern.codes.size() && !pattern.codes.empty(),
          "a colour filter pattern needs its codes");
    const std::size_t pw = pattern.width;
    // The sizes are unsigned, so the test comes before the subtraction. At the top and bottom the
    // window is cut off, not mirrored.
    const std::size_t r0 = y >= 1 ? y - 1 : 0;
    const std::size_t r1 = std::min(y + 1, height - 1);
    const std::uint8_t* own_codes = pattern.codes.data() + (y % pattern.height) * pw;
    const std::uint8_t* row_codes[3];
    for (std::size_t r = r0; r <= r1; ++r)
        row_codes[r - r0] = pattern.codes.data() + (r % pattern.height) * pw;

    std::size_t xm = x0 % pw;  // x mod the pattern width
    for (std::size_t x = x0; x < x1; ++x, xm = xm + 1 == pw ? 0 : xm + 1) {
        float sum[3];
        int count[3];
        if (x >= 1 && x + 1 < width) {
            // The common case, without a division per photosite and with the
            // sums in registers: the same additions, in the same order, as
            // gather() (adding 0 leaves a sum unchanged).
            const std::size_t left = xm == 0 ? pw - 1 : xm - 1;
            // Neighbours wrap within the pattern: with a width of 6 and xm 0, left is 5 and right
            // is 1.
            const std::size_t right = xm + 1 == pw ? 0 : xm + 1;
            float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
            int n0 = 0, n1 = 0, n2 = 0;
            const auto add = [&](int k, float v) {
                s0 += k == 0 ? v : 0.0f;
                s1 += k == 1 ? v : 0.0f;
                s2 += k == 2 ? v : 0.0f;
                n0 += k == 0;
                n1 += k == 1;
                n2 += k == 2;
            };
            for (std::size_t r = r0; r <= r1; ++r) {
                const std::uint8_t* codes = row_codes[r - r0];
                const float* s = samples.data() + r * width + x;
                add(colour_class(codes[left]), s[-1]);
                add(colour_class(codes[xm]), s[0]);
                add(colour_class(codes[right]), s[1]);
            }
            sum[0] = s0, sum[1] = s1, sum[2] = s2;
            count[0] = n0, count[1] = n1, count[2] = n2;
        } else {
            // First and last column: the window is clipped to the picture, so a corner averages up
            // to four samples.
            gather(samples, width, pattern, r0, r1, x >= 1 ? x - 1 : 0, std::min(x + 1, width - 1),
                   sum, count);
        }
        // The wider window replaces all three sums, not just the missing one, so every channel is
        // averaged over the same area. It is clipped at the borders too.
        if (count[0] == 0 || count[1] == 0 || count[2] == 0)
            gather(samples, width, pattern, y >= 2 ? y - 2 : 0, std::min(y + 2, height - 1),
                   x >= 2 ? x - 2 : 0, std::min(x + 2, width - 1), sum, count);
        float* px = out.data() + 4 * x;
        // A class absent even from the wider window gives 0 instead of a division by zero.
        for (int k = 0; k < 3; ++k)
            px[k] = count[k] != 0 ? sum[k] / static_cast<float>(count[k]) : 0.0f;
        // The photosite's own reading replaces the mean of its class: with 0.2, 0.4 and 0.6 in the
        // window and 0.6 at the centre, the channel is 0.6, not 0.4. This must follow the loop,
        // which would overwrite it.
        px[colour_class(own_codes[xm])] = samples[y * width + x];
        px[3] = 1.0f;
    }
}

big::Vector<float> generic(std::span<const float> samples, std::size_t width, std::size_t height,
                           const CfaPattern& pattern) {
    big::Vector<float> out = big::zeroed<float>(width * height * 4);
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
    // The pattern routes return a complete pixel buffer, so the resize below serves only the
    // layouts that are copied.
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
        // Samples are interleaved with a stride of n and channels past the third are skipped: with
        // n = 4, pixel 2 reads samples 8, 9 and 10.
        const std::size_t n = ch->count;
        check(n >= 3 && raw.samples.size() == pixels * n, "RAW samples must match the picture");
        for (std::size_t p = 0; p < pixels; ++p) {
            out[4 * p] = s[n * p];
            out[4 * p + 1] = s[n * p + 1];
            out[4 * p + 2] = s[n * p + 2];
            out[4 * p + 3] = 1.0f;
        }
    } else {
        // Any remaining layout has one sample per pixel, repeated in three channels as a grey.
        check(raw.samples.size() == pixels, "RAW samples must match the picture");
        for (std::size_t p = 0; p < pixels; ++p) {
            out[4 * p] = out[4 * p + 1] = out[4 * p + 2] = s[p];
            out[4 * p + 3] = 1.0f;
        }
    }
    return image;
}

}  // namespace orvan::demosaic
