#include "film/stock.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "film/film_lanes.h"
#include "support/numeric.h"

namespace orvan {

using numeric::clampf;

ChannelCurve FilmStock::built_in_curve() {
    return ChannelCurve{0.1f, 3.5f, 1.6f, -0.59375f, 0.3f, 0.3f};
}

FilmStock FilmStock::built_in_slide() {
    FilmStock s;
    s.name = "Built-in slide";
    s.red = s.green = s.blue = built_in_curve();
    return s;
}

float CurveFix::density(std::size_t layer, const ChannelCurve& c, float log_h) const {
    const float x = log_h - (c.midpoint - midpoint[layer]);
    const float place = clampf((x - from) / (to - from), 0.0f, 1.0f) * 31.0f;
    const std::size_t i = numeric::index_in(place, 30);
    const auto& t = table(layer);
    const float v = t[i] + (t[i + 1] - t[i]) * (place - static_cast<float>(i));
    return v * (c.dmax - c.dmin) / range[layer];
}

float FilmStock::layer_density(std::size_t l, float log_h) const {
    return film::lanes::layer_density(*this, l, log_h);
}

bool FilmStock::mixes_layers() const {
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            if (!(interlayer[r][c] == IDENTITY3[r][c])) return true;
    return false;
}

Vec3 FilmStock::mix_layers_among(const Vec3& own, const Vec3& around) const {
    return film::lanes::mix_layers_among(*this, own, around);
}

// Lower-cases a UTF-8 name as far as the category tests can tell: ASCII
// letters, and the Kelvin sign, the one character outside ASCII whose lower
// case is a plain ASCII letter (k). Other characters lower-case to letters
// outside ASCII (or to 'i' plus a combining mark) and so cannot complete a
// searched word; they are kept as they are.
static std::string lower_for_search(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto ch = static_cast<unsigned char>(s[i]);
        if (ch == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x84 &&
            static_cast<unsigned char>(s[i + 2]) == 0xAA) {
            out.push_back('k');
            i += 2;
        } else {
            out.push_back(ch < 0x80 ? static_cast<char>(std::tolower(ch)) : static_cast<char>(ch));
        }
    }
    return out;
}

StockCategory FilmStock::category() const {
    const std::string n = lower_for_search(name);
    if (n.find("b&w") != std::string::npos) return StockCategory::black_and_white;
    if (n.find("black & white") != std::string::npos) return StockCategory::black_and_white;
    if (print && (*print == MeasuredPrint::lamplight_500 || *print == MeasuredPrint::full_sun_50 ||
                  *print == MeasuredPrint::horizon_250 || *print == MeasuredPrint::evening_200))
        return StockCategory::cinema;
    if (n.find("cinema") != std::string::npos) return StockCategory::cinema;
    return kind == FilmKind::negative ? StockCategory::colour_negative : StockCategory::slide;
}

}  // namespace orvan
