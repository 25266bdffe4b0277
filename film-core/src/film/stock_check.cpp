// The checks every stock passes before use, wherever it came from. Each
// reports the first problem only; none changes the stock.

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "film/stock_file.h"

namespace orvan::stock {
namespace {

// a <= v <= b; NaN fails.
bool within(float v, float a, float b) { return v >= a && v <= b; }

template <std::size_t N>
bool all_within(const std::array<float, N>& v, float a, float b) {
    for (float x : v)
        if (!within(x, a, b)) return false;
    return true;
}

template <std::size_t N>
bool all_finite(const std::array<float, N>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// Whether every character of the UTF-8 text is Unicode white space, so that
// the name trimmed at both ends is empty. A byte that starts no valid
// character counts as a visible one.
bool only_white_space(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        if (i + len > s.size()) return false;
        char32_t cp = len == 1 ? c : (c & (0x7f >> len));
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        const bool white = (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 ||
                           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 ||
                           cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
        if (!white) return false;
        i += len;
    }
    return true;
}

std::expected<void, std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace

std::string shortest_float(float v) {
    if (std::isnan(v)) return "NaN";
    // The writer's float text without the ".0" it gives whole numbers.
    std::string out = toml_form::float_text(v);
    if (out.ends_with(".0")) out.resize(out.size() - 2);
    return out;
}

std::expected<void, std::string> check_curve(const ChannelCurve& c, std::string_view name) {
    const std::array<float, 6> values = {
        c.dmin, c.dmax, c.gamma, c.midpoint, c.shadow_softness, c.highlight_softness};
    if (!all_finite(values))
        return fail(fmt::format("{}: all values must be finite numbers", name));
    if (c.dmin < 0 || !(c.dmin < c.dmax))
        return fail(fmt::format("{}: need 0 <= dmin < dmax", name));
    if (!(c.gamma > 0)) return fail(fmt::format("{}: gamma must be above 0", name));
    if (!(c.shadow_softness > 0) || !(c.highlight_softness > 0))
        return fail(fmt::format("{}: softness values must be above 0", name));
    return {};
}

std::expected<void, std::string> check_paper(const Paper& p) {
    if (auto r = check_curve(p.red, "paper.red"); !r) return r;
    if (auto r = check_curve(p.green, "paper.green"); !r) return r;
    return check_curve(p.blue, "paper.blue");
}

std::expected<void, std::string> check_curve_fix(const CurveFix& f) {
    const bool finite = std::isfinite(f.from) && std::isfinite(f.to) && all_finite(f.midpoint) &&
                        all_finite(f.range) && all_finite(f.clear) && all_finite(f.red) &&
                        all_finite(f.green) && all_finite(f.blue);
    if (!finite) return fail("curve_fix: all values must be finite numbers");
    bool ranges_positive = true;
    for (float r : f.range) ranges_positive = ranges_positive && r > 0;
    if (!(f.from < f.to) || !ranges_positive)
        return fail("curve_fix: need from < to and every range above 0");
    if (!all_within(f.red, -0.5f, 0.5f) || !all_within(f.green, -0.5f, 0.5f) ||
        !all_within(f.blue, -0.5f, 0.5f))
        return fail("curve_fix: a fix over 0.5 means the curve itself is wrong: fit it again");
    return {};
}

std::expected<void, std::string> check_matrix_rows(std::string_view name, const Mat3& m) {
    static constexpr std::array<std::string_view, 3> rows = {"red", "green", "blue"};
    for (std::size_t r = 0; r < 3; ++r) {
        if (!all_finite(m[r]))
            return fail(fmt::format("{} {} row: values must be finite", name, rows[r]));
        if (!(m[r][r] > 0))
            return fail(fmt::format("{} {} row: diagonal must be above 0", name, rows[r]));
        const float sum = (m[r][0] + m[r][1]) + m[r][2];
        if (!(std::fabs(sum - 1.0f) <= 0.001f))
            return fail(fmt::format("{} {} row sums to {}, must be 1 (keeps greys neutral)", name,
                                    rows[r], shortest_float(sum)));
    }
    return {};
}

bool grain_curve_out_of_range(const GrainCurve& g) {
    for (const auto& row : g)
        if (!all_within(row, 0.0f, 10.0f)) return true;
    return false;
}

bool print_cast_is_zero(const std::array<float, 2>& c) { return c[0] == 0 && c[1] == 0; }

bool scatter_is_default(const Vec3& s) { return s[0] == 5 && s[1] == 5 && s[2] == 5; }

std::expected<void, std::string> validate(const FilmStock& s) {
    if (only_white_space(s.name)) return fail("stock name must not be empty");

    if (s.curve_fix)
        if (auto r = check_curve_fix(*s.curve_fix); !r) return r;
    if (!(std::isfinite(s.iso) && s.iso > 0)) return fail("iso must be above 0");
    if (!within(s.interlayer_spread, 0, 100))
        return fail("interlayer_spread must be between 0 and 100 (micrometres)");
    if (!all_within(s.scatter, 0, 50))
        return fail("scatter values must be between 0 and 50 (micrometres)");
    if (!within(s.base, 0, 500)) return fail("base must be between 0 and 500 (micrometres)");
    if (!within(s.push_gamma, 0, 0.5f)) return fail("push_gamma must be between 0 and 0.5");
    if (s.development) {
        if (s.kind != FilmKind::negative) return fail("development is only for negatives");
        for (const auto& row : s.development->contrast)
            if (!all_within(row, 1, 2))
                return fail("development.contrast values must be between 1 and 2");
        for (const auto& row : s.development->speed)
            if (!all_within(row, 0, 0.6f))
                return fail("development.speed values must be between 0 and 0.6");
    }
    if (!within(s.push_dmax_loss, 0, 1)) return fail("push_dmax_loss must be between 0 and 1");
    if (!within(s.grain, 0, 0.2f)) return fail("grain must be between 0 and 0.2");
    if (!within(s.grain_cloud, 0, 50))
        return fail("grain_cloud must be between 0 and 50 (micrometres)");
    if (!within(s.grain_color, 0, 1)) return fail("grain_color must be between 0 and 1");
    if (!within(s.push_grain, 0, 1)) return fail("push_grain must be between 0 and 1");
    if (!within(s.halation, 0, 10)) return fail("halation must be between 0 and 10");
    if (!all_within(s.halation_tint, 0, 2))
        return fail("halation_tint values must be between 0 and 2");
    if (!all_within(s.print_cast, -4, 4)) return fail("print_cast values must be between -4 and 4");
    if (!print_cast_is_zero(s.print_cast) && s.kind != FilmKind::negative)
        return fail("print_cast is only used by kind = \"negative\" stocks");
    if (s.grain_curve && grain_curve_out_of_range(*s.grain_curve))
        return fail("grain_curve values must be between 0 and 10");
    if (s.paper) {
        if (s.kind != FilmKind::negative)
            return fail("paper is only used by kind = \"negative\" stocks");
        if (s.print) return fail("use either print or paper, not both");
        if (auto r = check_paper(*s.paper); !r) return r;
    }
    if (auto r = check_matrix_rows("interlayer", s.interlayer); !r) return r;
    if (auto r = check_matrix_rows("sensitivity", s.sensitivity); !r) return r;
    if (auto r = check_curve(s.red, "red"); !r) return r;
    if (auto r = check_curve(s.green, "green"); !r) return r;
    return check_curve(s.blue, "blue");
}

}  // namespace orvan::stock

namespace orvan {

std::expected<void, std::string> ChannelCurve::check(std::string_view name) const {
    return stock::check_curve(*this, name);
}
std::expected<void, std::string> Paper::check() const { return stock::check_paper(*this); }
std::expected<void, std::string> CurveFix::check() const { return stock::check_curve_fix(*this); }
std::expected<void, std::string> FilmStock::validate() const { return stock::validate(*this); }

}  // namespace orvan
