// The checks of the parts of a stock (curves, paper, curve fix, matrices)
// that the stock's field table calls. Each reports the first problem only;
// none changes the stock.

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "film/stock_file.h"

namespace orvan::stock {
namespace {

// Callers run this before they compare: an infinity is above 0, so a test such as gamma > 0 would
// let it through.
template <std::size_t N>
bool all_finite(const std::array<float, N>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

std::expected<void, std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace

// An infinity fails too as long as the limits are finite, so the range checks in the field table
// need no finite test of their own.
bool within(float v, float a, float b) { return v >= a && v <= b; }

std::string shortest_float(float v) {
    if (std::isnan(v)) return "NaN";
    // The writer's float text without the ".0" it gives whole numbers.
    std::string out = toml_form::float_text(v);
    // Whole numbers lose two characters: "10.0" becomes "10", while "1.05" does not end in ".0"
    // and stays as it is.
    if (out.ends_with(".0")) out.resize(out.size() - 2);
    return out;
}

// The finite test comes first, so the comparisons after it work on real numbers. The midpoint has
// no other limit and may be negative.
std::expected<void, std::string> check_curve(const ChannelCurve& c, std::string_view name) {
    const std::array<float, 6> values = {
        c.dmin, c.dmax, c.gamma, c.midpoint, c.shadow_softness, c.highlight_softness};
    if (!all_finite(values))
        return fail(fmt::format("{}: all values must be finite numbers", name));
    // A dmin of 0 passes, but dmin equal to dmax is refused, because the curve would have no
    // density range.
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

// An absent fix never gets here: the field table calls this only when the stock has one.
std::expected<void, std::string> check_curve_fix(const CurveFix& f) {
    const bool finite = std::isfinite(f.from) && std::isfinite(f.to) && all_finite(f.midpoint) &&
                        all_finite(f.range) && all_finite(f.clear) && all_finite(f.red) &&
                        all_finite(f.green) && all_finite(f.blue);
    if (!finite) return fail("curve_fix: all values must be finite numbers");
    bool ranges_positive = true;
    for (float r : f.range) ranges_positive = ranges_positive && r > 0;
    // Equal ends are refused along with reversed ones, and a range of exactly 0 counts as not
    // positive.
    if (!(f.from < f.to) || !ranges_positive)
        return fail("curve_fix: need from < to and every range above 0");
    // Exactly 0.5 and -0.5 still pass.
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
        // Only the diagonal must be positive. The other entries may be negative, as in the row
        // 1.15, -0.1, -0.05.
        if (!(m[r][r] > 0))
            return fail(fmt::format("{} {} row: diagonal must be above 0", name, rows[r]));
        const float sum = (m[r][0] + m[r][1]) + m[r][2];
        // A sum of 1.0005 passes and 1.002 does not. Finite entries can still overflow to an
        // infinite sum; the negated comparison refuses that as well.
        if (!(std::fabs(sum - 1.0f) <= 0.001f))
            return fail(fmt::format("{} {} row sums to {}, must be 1 (keeps greys neutral)", name,
                                    rows[r], shortest_float(sum)));
    }
    return {};
}

// True means a bad value, the opposite sense to `within`, and a NaN counts as bad.
bool grain_curve_out_of_range(const GrainCurve& g) {
    for (const auto& row : g)
        if (!all_within(row, 0.0f, 10.0f)) return true;
    return false;
}

// The comparison is exact: -0 counts as zero, while a tiny cast or a NaN does not.
bool print_cast_is_zero(const std::array<float, 2>& c) { return c[0] == 0 && c[1] == 0; }

// The default is taken from a fresh record, so this follows a change of the member's initial
// value.
bool scatter_is_default(const Vec3& s) { return s == FilmStock{}.scatter; }

}  // namespace orvan::stock

namespace orvan {

// The member checks only forward, so the rules stay in one place for callers of either form.
std::expected<void, std::string> ChannelCurve::check(std::string_view name) const {
    return stock::check_curve(*this, name);
}
std::expected<void, std::string> Paper::check() const { return stock::check_paper(*this); }
std::expected<void, std::string> CurveFix::check() const { return stock::check_curve_fix(*this); }
std::expected<void, std::string> FilmStock::validate() const { return stock::validate(*this); }

}  // namespace orvan
