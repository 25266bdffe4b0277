#pragma once
// A film stock as pure data, and the operations every density comes from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "film/curve.h"
#include "film/measured_print.h"

namespace orvan {

namespace toml_form {
class Value;
struct Error;
struct Document;
}  // namespace toml_form

using Vec3 = std::array<float, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;

inline constexpr Mat3 IDENTITY3 = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

enum class FilmKind : std::uint8_t { slide = 0, negative = 1 };

// The film picker's groups.
enum class StockCategory : std::uint8_t {
    colour_negative = 0,
    slide = 1,
    black_and_white = 2,
    cinema = 3,
};

struct Paper {
    ChannelCurve red;
    ChannelCurve green;
    ChannelCurve blue;

    bool operator==(const Paper&) const = default;
    const ChannelCurve& layer(std::size_t l) const {
        return l == 0 ? red : (l == 1 ? green : blue);
    }
    ChannelCurve& layer(std::size_t l) { return l == 0 ? red : (l == 1 ? green : blue); }

    // Its three curves under "paper.red", "paper.green", "paper.blue".
    std::expected<void, std::string> check() const;
};

// Push/pull data of a negative: row 0 one stop, row 1 two stops, per layer.
struct Development {
    std::array<Vec3, 2> contrast{};
    std::array<Vec3, 2> speed{};

    bool operator==(const Development&) const = default;
};

// A correction from the fitted layer curves to the published ones.
struct CurveFix {
    float from = 0;
    float to = 0;
    Vec3 midpoint{};
    Vec3 range{};
    Vec3 clear{};
    std::array<float, 32> red{};
    std::array<float, 32> green{};
    std::array<float, 32> blue{};

    bool operator==(const CurveFix&) const = default;
    const std::array<float, 32>& table(std::size_t l) const {
        return l == 0 ? red : (l == 1 ? green : blue);
    }
    // The density the fix adds to layer `layer` (current curve `c`) at log_h.
    float density(std::size_t layer, const ChannelCurve& c, float log_h) const;

    std::expected<void, std::string> check() const;
};

using GrainCurve = std::array<std::array<float, 8>, 3>;

// A stock's layer densities at scene grey 0.18 (after the interlayer effect)
// and each layer's slope between scene greys 0.09 and 0.72.
struct GreyResponse {
    Vec3 densities{};
    Vec3 slopes{};

    bool operator==(const GreyResponse&) const = default;
};

struct FilmStock {
    std::string name;
    FilmKind kind = FilmKind::slide;
    float iso = 100;
    std::optional<Paper> paper;
    std::optional<MeasuredPrint> print;
    Mat3 sensitivity = IDENTITY3;
    std::optional<MeasuredPrint> light;
    Mat3 interlayer = IDENTITY3;
    float interlayer_spread = 0;
    Vec3 scatter = {5, 5, 5};
    float push_gamma = 0.15f;
    std::optional<Development> development;
    float push_dmax_loss = 0.4f;
    float grain = 0.02f;
    std::optional<GrainCurve> grain_curve;
    float grain_cloud = 0;
    float grain_color = 0;
    float push_grain = 0.25f;
    float halation = 1;
    Vec3 halation_tint = {1, 0.3f, 0.08f};
    float base = 0;
    std::array<float, 2> print_cast = {0, 0};
    ChannelCurve red;
    ChannelCurve green;
    ChannelCurve blue;
    std::optional<CurveFix> curve_fix;

    bool operator==(const FilmStock&) const = default;

    const ChannelCurve& layer(std::size_t l) const {
        return l == 0 ? red : (l == 1 ? green : blue);
    }
    ChannelCurve& layer(std::size_t l) { return l == 0 ? red : (l == 1 ? green : blue); }

    // The stock used wherever a film is needed and none is chosen.
    static FilmStock built_in_slide();
    // The default layer curve of the built-in slide (also the default of a
    // stock file's curves where a key is missing inside a given table).
    static ChannelCurve built_in_curve();

    // Stock files and stock tables (stock_file.cpp, stock_check.cpp). A
    // stock file's text, read and checked; errors located in the text.
    static std::expected<FilmStock, std::string> from_toml(std::string_view text);
    // The stock read from a parsed stock file (its root table); every error
    // carries a place in the text and the text itself.
    static std::expected<FilmStock, toml_form::Error> deserialize_spanned(
        toml_form::Document document);
    // A stock given as a value inside another document; errors carry a key
    // path, ranges are left to `validate`.
    static std::expected<FilmStock, toml_form::Error> deserialize_table(
        const toml_form::Value& value);
    // The stock as a value table (numbers widened to 64 bits).
    toml_form::Value serialize() const;
    // The checks every stock passes before use, in their fixed order; the
    // message of the first that fails.
    std::expected<void, std::string> validate() const;

    // Density of one layer at log exposure log_h, curve fix included.
    float layer_density(std::size_t layer, float log_h) const;
    // Whether `interlayer` differs from the identity.
    bool mixes_layers() const;
    // The interlayer effect: a layer's own density from the point, the
    // others' influence from the surroundings.
    Vec3 mix_layers_among(const Vec3& own, const Vec3& around) const;
    StockCategory category() const;
    // Grain strength of one layer at `above` density above its dmin: the
    // grain curve (or the default grain shape) times `grain`.
    float grain_sigma(std::size_t layer, float above) const;

    // The adjustments of an edit. Each returns a new stock and an exact copy
    // when its settings are at rest; a setting that is not a number counts as
    // at rest, so one bad value cannot poison a whole render.

    // Layer effect (`layer_effect`) and its reach (`layer_reach`), 1 at rest.
    FilmStock with_layer_effect(float effect, float reach) const;
    // Film frame long side in millimetres, 36 at rest.
    FilmStock for_frame(float frame_mm) const;
    // Crossover, crossover tint and exhausted developer, 0 at rest.
    FilmStock with_crossover(float crossover, float tint, float exhaustion) const;
    // Push (positive) or pull (negative) development by `stops`.
    FilmStock push_pull(float stops) const;
    // A slide layer pushed or pulled by `stops`.
    ChannelCurve pushed_curve(const ChannelCurve& c, float stops) const;
    // Densities and slopes around middle grey.
    GreyResponse grey_response() const;

    // The layers' response to light of `kelvin`, divided by the green
    // layer's (spectrum module).
    Vec3 light_balance(float kelvin) const;
    // The colour temperature the stock is balanced for.
    float balance_kelvin() const;
};

}  // namespace orvan
