#pragma once
// The print stage: how a negative's (or a print-stocked slide's) three layer
// densities at a pixel become the light of the finished picture, on paper
// curves, through a measured print table, as a scan or as the negative
// itself on a light table.

#include <array>
#include <cstdint>
#include <optional>

#include "film/layers.h"
#include "film/print_grey.h"
#include "film/stock.h"

namespace orvan {

// The paper a negative is printed on when its stock names none.
inline constexpr ChannelCurve DEFAULT_PAPER_LAYER{0.08f, 2.3f, 2.6f, 0.14f, 0.2f, 0.25f};
inline constexpr Paper DEFAULT_PAPER{DEFAULT_PAPER_LAYER, DEFAULT_PAPER_LAYER, DEFAULT_PAPER_LAYER};

// The paper choices of `print_paper`.
inline constexpr std::uint8_t PAPER_OWN = 0;       // own paper, or the measured default table
inline constexpr std::uint8_t PAPER_VIVID = 1;     // measured variant 1
inline constexpr std::uint8_t PAPER_CINEMA = 2;    // measured variant 2
inline constexpr std::uint8_t PAPER_SCAN = 3;      // modelled scan curves and colour matrix
inline constexpr std::uint8_t PAPER_NEGATIVE = 4;  // the developed film itself

// The edit's print settings as the print stage receives them.
struct PrintControls {
    float exposure = 0;  // stops
    float contrast = 0;  // stops of contrast
    float warmth = 0;    // `print_warmth` plus the stock's first print cast
    float tint = 0;      // `print_tint` plus the stock's second print cast
    float flash = 0;
    float film_silver = 0;
    float print_silver = 0;
    std::uint8_t paper = PAPER_OWN;  // 0 to 4

    bool operator==(const PrintControls&) const = default;
};

// A measured print table chosen by stock and paper variant.
struct MeasuredChoice {
    MeasuredPrint stock;
    std::uint8_t variant = 0;

    bool operator==(const MeasuredChoice&) const = default;
};

class Print {
  public:
    // How a scan mixes the three layers' tones; present only for the scan.
    std::optional<Mat3> colours;
    // Printer lights of the red-, green- and blue-sensitive paper layers.
    Vec3 lights{};
    // Factor on the film density before it is taken from the lights.
    float contrast = 1;
    // Share of even light added to the paper exposure, 0 to 0.2.
    float flash = 0;
    // When present the print is read from this measured table.
    std::optional<MeasuredChoice> measured;
    // The negative itself is shown, on a light table.
    bool without_print = false;

    Print() { set_paper(DEFAULT_PAPER); }

    bool operator==(const Print&) const = default;

    const Paper& paper() const { return paper_; }
    // Sets the paper curves and their grey exposures.
    void set_paper(const Paper& paper);
    // The grey exposure of each paper layer, as `print::grey_exposure` finds it.
    const Vec3& grey_exposures() const { return grey_; }

    // The print of a negative on `paper` (or on its measured table).
    static Print for_negative(const FilmStock& stock, const Paper& paper);
    // A new print with the edit's print controls applied; `stock` is the
    // developed stock, `grey` its response before push or pull.
    Print controlled(const FilmStock& stock, const GreyResponse& grey, const film::Silver& silver,
                     const PrintControls& controls) const;
    // The linear light of the picture for the film densities at one pixel.
    Vec3 print(const Vec3& densities) const;
    // The flash applied to a log10 exposure.
    float flashed(float exposure) const;

  private:
    Paper paper_;
    Vec3 grey_{};
};

namespace print {

// Shares of the print controls in the printer lights, per unit.
inline constexpr Vec3 WARMTH_WEIGHTS = {0.01444f, 0.01444f, -0.18556f};
inline constexpr Vec3 TINT_WEIGHTS = {0.14304f, -0.05696f, 0.14304f};
inline constexpr float FLASH_SCALE = 0.2f;
// The rows of the scan's colour matrix.
inline constexpr Mat3 SCAN_COLOURS = {
    {{0.85f, 0.12f, 0.03f}, {0.08f, 0.80f, 0.12f}, {0.04f, 0.135f, 0.825f}}};
// Rec.709 luminance weights.
inline constexpr Vec3 LUMINANCE = {0.2126f, 0.7152f, 0.0722f};

// The scan curve for a film layer of slope `slope`.
ChannelCurve scan_curve(float slope);
// `print_paper` as a paper choice: rounded half away from zero; a value that
// is not a number or lies outside 0..4 after rounding is 0.
std::uint8_t paper_choice(float print_paper);

}  // namespace print
}  // namespace orvan
