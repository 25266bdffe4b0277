// A look LUT from an edited copy: display colour to display colour, learnt
// from the flat areas of the photo, measured on the half it did not see.

#include <cmath>

#include "controls.h"
#include "edit/analysis/look_match.h"
#include "edit/analysis/look_match_parts.h"
#include "linear_image.h"

namespace orvan::look_match {
namespace {

constexpr std::uint32_t kLutFitSize = 512;
constexpr std::uint32_t kLutSize = 33;
constexpr float kFitWeight = 1.0f;
constexpr float kClipLevel = 0.99f;
// A block whose reference grey values spread more than this is an edge or
// texture, not a flat colour.
constexpr float kFlatness = 0.03f;
// Blocks a side of a tile of the chessboard that splits fitting from held out.
constexpr std::size_t kTileBlocks = 8;
constexpr std::size_t kLeastFitting = 200;

bool clipped(const Rgb& c) { return c[0] > kClipLevel || c[1] > kClipLevel || c[2] > kClipLevel; }

Rgb mean_of(const std::array<Rgb, 4>& c) {
    Rgb m;
    for (int k = 0; k < 3; ++k) m[k] = (c[0][k] + c[1][k] + c[2][k] + c[3][k]) / 4;
    return m;
}

// The mean colour difference of the pairs, each input passed through `through`.
template <class Through>
float mean_difference_of(std::span<const std::pair<Rgb, Rgb>> pairs, Through&& through) {
    float sum = 0;
    for (const auto& [in, out] : pairs) sum += difference(lab(through(in)), lab(out));
    return sum / static_cast<float>(pairs.size());
}

void stop_point(const std::stop_token& stop) {
    if (stop.stop_requested()) throw trials::Ended{std::string(STOPPED)};
}

}  // namespace

LutSamples lut_samples(std::span<const Rgb> rendered, std::span<const Rgb> reference,
                       std::uint32_t width, std::uint32_t height) {
    LutSamples s;
    const std::size_t w = width;
    for (std::size_t by = 0; by < height / 2; ++by)
        for (std::size_t bx = 0; bx < w / 2; ++bx) {
            const std::array<std::size_t, 4> at = {2 * by * w + 2 * bx, 2 * by * w + 2 * bx + 1,
                                                   (2 * by + 1) * w + 2 * bx,
                                                   (2 * by + 1) * w + 2 * bx + 1};
            std::array<Rgb, 4> shown, wanted;
            bool usable = true;
            float grey = 0, grey_squares = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                shown[k] = rendered[at[k]];
                wanted[k] = reference[at[k]];
                usable = usable && !clipped(shown[k]) && !clipped(wanted[k]);
                const float g = (wanted[k][0] + wanted[k][1] + wanted[k][2]) / 3;
                grey += g;
                grey_squares += g * g;
            }
            if (!usable) continue;
            const float m = grey / 4, q = grey_squares / 4;
            if (std::sqrt(std::max(q - m * m, 0.0f)) > kFlatness) continue;
            auto& list = (bx / kTileBlocks + by / kTileBlocks) % 2 == 0 ? s.fitting : s.held_out;
            list.emplace_back(mean_of(shown), mean_of(wanted));
            s.blocks.push_back(at[0]);
        }
    return s;
}

std::expected<LutMatch, std::string> match_lut(
    const LinearImage& photo, const LinearImage& reference, const EditParams& settings,
    const CameraControls& controls, const FilmStock* stock, std::optional<std::string> title,
    std::stop_token stop) {
    if (photo.pixel_count() == 0) return std::unexpected(std::string(EMPTY_PHOTO));
    if (reference.pixel_count() == 0) return std::unexpected(std::string(EMPTY_REFERENCE));
    if (!same_framing(photo, reference)) return std::unexpected(std::string(LUT_FRAMING));
    return trials::run([&] {
        EditParams base = without_detail(settings);
        base.shadow_strength = base.highlight_strength = base.fade = base.vignette_amount = 0;
        base.lut_strength = 1;

        // Photo and reference on one grid, so each block pairs the same spot.
        const LinearImage small = analysis_copy(photo, no_finer_than(reference, kLutFitSize));
        const std::vector<Rgb> wanted =
            display_colours(resample_to(reference, small.width, small.height));
        const trials::Renderer renderer = match_renderer(small, stock, stop);
        const std::vector<Rgb> shown = display_colours(renderer.render(controls.apply(base)));

        LutSamples samples = lut_samples(shown, wanted, small.width, small.height);
        if (samples.fitting.size() < kLeastFitting || samples.held_out.empty())
            throw trials::Ended{std::string(LUT_TOO_LITTLE)};

        const Lut3d trial = Lut3d::fit(kLutSize, samples.fitting, kFitWeight);
        const auto same = [](const Rgb& c) { return c; };
        BeforeAfter held_out{
            mean_difference_of(samples.held_out, same),
            mean_difference_of(samples.held_out, [&](const Rgb& c) { return trial.sample(c); })};
        stop_point(stop);

        samples.fitting.insert(samples.fitting.end(), samples.held_out.begin(),
                               samples.held_out.end());
        Lut3d lut = Lut3d::fit(kLutSize, samples.fitting, kFitWeight, std::move(title));
        stop_point(stop);

        // The final LUT over every pixel, and apart over the pixels it
        // learnt from and the ones no sample covered: a look the LUT only
        // saw on flat colours can be far off on edges and texture.
        std::vector<Rgb> through(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) through[i] = lut.sample(shown[i]);
        std::vector<bool> learnt(shown.size(), false);
        for (const std::size_t at : samples.blocks)
            for (const std::size_t i : {at, at + 1, at + small.width, at + small.width + 1})
                learnt[i] = true;
        const auto split = [&](bool of_learnt) {
            std::vector<Rgb> in, out, want;
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (learnt[i] == of_learnt) {
                    in.push_back(shown[i]);
                    out.push_back(through[i]);
                    want.push_back(wanted[i]);
                }
            return std::pair{BeforeAfter{shown_difference(in, want), shown_difference(out, want)},
                             in.size()};
        };
        LutMatch m{std::move(lut), with_detail_of(base, settings), {}, {}, {}, 0, held_out};
        m.whole = {shown_difference(shown, wanted), shown_difference(through, wanted)};
        m.learned = split(true).first;
        const auto [unlearned, count] = split(false);
        m.unlearned = unlearned;
        m.unlearned_share = static_cast<float>(count) / static_cast<float>(shown.size());
        return m;
    });
}

}  // namespace orvan::look_match
