// Writes the fitted tone tables of the Lightroom-style sliders as a C++
// source. Only some rows and levels of these tables are known; the generator
// fills the rest with a smooth monotone family through every known value:
//
// 1. A row with known values (its anchors) is a monotone cubic (Fritsch–
//    Carlson) through them over the table's levels, held flat before its
//    first and after its last anchor. The row for slider 0 is the identity
//    (level tables) or all zeros (the Exposure table). In the Exposure table
//    the change is then raised wherever the level it gives would fall.
// 2. In tables that rise with the slider, each such row is then kept on its
//    side of the row nearer to 0 (min or max per level), so rows never cross.
// 3. A row with a few values of its own takes, at the anchor levels of its
//    neighbouring rows, the values interpolated linearly in the slider, its
//    own values taking precedence; then as in 1 and kept between its
//    neighbours.
// 4. Every other row is interpolated linearly in the slider, level by level,
//    between the nearest built rows.
// Each step keeps rows monotone in the level (min, max and convex mixes of
// rising rows rise), and the output is the same on every run.
//
// usage: tone-tables OUTPUT.cpp

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "edit/stages/scene_light.h"

namespace {

namespace scene_light = orvan::scene_light;

using Anchors = std::vector<std::pair<int, double>>;  // (level 0..255, value)

enum class Kind { level, stops };

struct RowSpec {
    double key;
    Anchors anchors;       // empty: interpolated from its neighbours
    bool partial = false;  // a few values of its own, the rest from neighbours
};

struct TableSpec {
    const char* name;
    Kind kind;
    bool rising;  // rows rise with the slider at every level
    std::vector<int> columns;
    std::vector<RowSpec> rows;
};

std::vector<int> every(int from, int to, int step) {
    std::vector<int> v;
    for (int k = from; k <= to; k += step) v.push_back(k);
    return v;
}
Anchors operator+(Anchors a, const Anchors& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Monotone cubic through (x, y), evaluated at xs; flat outside the anchors.
std::vector<double> monotone_cubic(const Anchors& a, const std::vector<int>& xs) {
    const std::size_t n = a.size();
    std::vector<double> out;
    if (n == 1) {
        out.assign(xs.size(), a[0].second);
        return out;
    }
    std::vector<double> h(n - 1), d(n - 1), m(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = a[i + 1].first - a[i].first;
        d[i] = (a[i + 1].second - a[i].second) / h[i];
    }
    auto end_slope = [](double h0, double h1, double d0, double d1) {
        double s = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        if (s * d0 <= 0) return 0.0;
        if (d0 * d1 <= 0 && std::fabs(s) > 3 * std::fabs(d0)) return 3 * d0;
        return s;
    };
    if (n == 2) {
        m[0] = m[1] = d[0];
    } else {
        m[0] = end_slope(h[0], h[1], d[0], d[1]);
        m[n - 1] = end_slope(h[n - 2], h[n - 3], d[n - 2], d[n - 3]);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (d[i - 1] * d[i] <= 0) continue;
            const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
    }
    for (int x : xs) {
        if (x <= a.front().first) {
            out.push_back(a.front().second);
            continue;
        }
        if (x >= a.back().first) {
            out.push_back(a.back().second);
            continue;
        }
        std::size_t i = 0;
        while (a[i + 1].first < x) ++i;
        if (a[i + 1].first == x) {
            out.push_back(a[i + 1].second);
            continue;
        }
        const double t = (x - a[i].first) / h[i];
        const double t2 = t * t, t3 = t2 * t;
        out.push_back((2 * t3 - 3 * t2 + 1) * a[i].second + (t3 - 2 * t2 + t) * h[i] * m[i] +
                      (3 * t2 - 2 * t3) * a[i + 1].second + (t3 - t2) * h[i] * m[i + 1]);
    }
    return out;
}

double zero_row_value(Kind kind, int column) {
    return kind == Kind::level ? static_cast<double>(static_cast<float>(column) / 255.0f) : 0.0;
}

// Linear in the slider between two built rows, at one column index.
double between(const std::vector<double>& lo, double klo, const std::vector<double>& hi, double khi,
               double key, std::size_t j) {
    const double r = (key - klo) / (khi - klo);
    return lo[j] + (hi[j] - lo[j]) * r;
}

std::vector<std::vector<double>> build(const TableSpec& t) {
    const std::size_t nr = t.rows.size(), nc = t.columns.size();
    std::vector<std::optional<std::vector<double>>> rows(nr);
    std::size_t zero = nr;
    for (std::size_t i = 0; i < nr; ++i)
        if (t.rows[i].key == 0) zero = i;
    if (zero == nr) {
        std::fprintf(stderr, "%s: no row for 0\n", t.name);
        std::exit(1);
    }
    std::vector<double> z(nc);
    for (std::size_t j = 0; j < nc; ++j) z[j] = zero_row_value(t.kind, t.columns[j]);
    rows[zero] = z;

    auto column_index = [&](int level) {
        return static_cast<std::size_t>(std::find(t.columns.begin(), t.columns.end(), level) -
                                        t.columns.begin());
    };
    // Stated values are rounded to four decimals and may lie a hair on the
    // wrong side of the inner row; they stay as stated.
    auto keep_side = [&](std::size_t i, const std::vector<double>& inner) {
        if (!t.rising) return;
        auto& r = *rows[i];
        std::vector<bool> stated(nc, false);
        for (const auto& [level, v] : t.rows[i].anchors) stated[column_index(level)] = true;
        for (std::size_t j = 0; j < nc; ++j)
            if (!stated[j])
                r[j] = t.rows[i].key < 0 ? std::min(r[j], inner[j]) : std::max(r[j], inner[j]);
    };
    // A row of stop changes is a monotone cubic in the change, held at its
    // first change before its first value; where the stops that result (the
    // level's scene stops plus the change) would fall from one column to the
    // next, the change is raised until they stay level, so the level it
    // gives never falls.
    auto shaped_row = [&](const Anchors& given) {
        std::vector<double> r = monotone_cubic(given, t.columns);
        if (t.kind == Kind::level) return r;
        auto stops = [&](std::size_t j) { return scene_light::SCENE_LOG2[t.columns[j]] + r[j]; };
        double top = stops(0);
        for (std::size_t j = 1; j < nc; ++j) {
            if (stops(j) < top) {
                for (const auto& [level, v] : given)
                    if (level == t.columns[j]) {
                        std::fprintf(stderr, "%s: stated values fall at level %d\n", t.name, level);
                        std::exit(1);
                    }
                r[j] = top - scene_light::SCENE_LOG2[t.columns[j]];
            }
            top = std::max(top, stops(j));
        }
        return r;
    };

    // Stated rows, from the zero row outwards on each side.
    for (int side : {-1, 1}) {
        const std::vector<double>* inner = &z;
        for (std::size_t s = 1; s < nr; ++s) {
            const long i = static_cast<long>(zero) + side * static_cast<long>(s);
            if (i < 0 || i >= static_cast<long>(nr)) break;
            const RowSpec& spec = t.rows[i];
            if (spec.anchors.empty() || spec.partial) continue;
            rows[i] = shaped_row(spec.anchors);
            keep_side(i, *inner);
            inner = &*rows[i];
        }
    }

    auto neighbours = [&](std::size_t i) {
        std::size_t lo = i, hi = i;
        while (lo > 0 && !rows[--lo]) {
        }
        while (hi + 1 < nr && !rows[++hi]) {
        }
        if (!rows[lo] || !rows[hi] || lo == i || hi == i) {
            std::fprintf(stderr, "%s: row %g has no built rows on both sides\n", t.name,
                         t.rows[i].key);
            std::exit(1);
        }
        return std::pair{lo, hi};
    };
    // Rows with a few values of their own.
    for (std::size_t i = 0; i < nr; ++i) {
        if (!t.rows[i].partial) continue;
        const auto [lo, hi] = neighbours(i);
        std::map<int, double> a;
        for (std::size_t n : {lo, hi})
            for (const auto& [level, v] : t.rows[n].anchors)
                a[level] = between(*rows[lo], t.rows[lo].key, *rows[hi], t.rows[hi].key,
                                   t.rows[i].key, column_index(level));
        a[t.columns.front()] =
            between(*rows[lo], t.rows[lo].key, *rows[hi], t.rows[hi].key, t.rows[i].key, 0);
        for (const auto& [level, v] : t.rows[i].anchors) a[level] = v;
        rows[i] = shaped_row(Anchors(a.begin(), a.end()));
        if (t.rising)
            for (std::size_t j = 0; j < nc; ++j)
                (*rows[i])[j] = std::clamp((*rows[i])[j], (*rows[lo])[j], (*rows[hi])[j]);
    }

    // Everything else.
    for (std::size_t i = 0; i < nr; ++i) {
        if (rows[i]) continue;
        const auto [lo, hi] = neighbours(i);
        std::vector<double> r(nc);
        for (std::size_t j = 0; j < nc; ++j)
            r[j] = between(*rows[lo], t.rows[lo].key, *rows[hi], t.rows[hi].key, t.rows[i].key, j);
        rows[i] = r;
    }

    std::vector<std::vector<double>> out;
    for (auto& r : rows) out.push_back(*r);
    return out;
}

// The known values. Level rows start at 0 and end at 1 unless stated.
std::vector<TableSpec> specs() {
    const auto c65 = every(0, 252, 4) + std::vector<int>{255};
    const auto c70 = every(0, 248, 4) + every(249, 255, 1);
    const auto c69 = every(0, 16, 2) + every(20, 252, 4) + std::vector<int>{255};
    auto up_to = [](int from, int to, int step, double v) {
        Anchors a;
        for (int k = from; k <= to; k += step) a.push_back({k, v});
        return a;
    };
    auto cat = [](Anchors a, const Anchors& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<TableSpec> t;

    t.push_back(
        {"WHITES",
         Kind::level,
         true,
         c65,
         {{-1, {{0, 0}, {32, 0.1255}, {128, 0.4700}, {192, 0.6782}, {248, 0.9111}, {255, 1}}},
          {-0.75, {}},
          {-0.5, {}},
          {-0.25, {}},
          {0, {}},
          {0.1, {}},
          {0.2, {}},
          {0.25, {}},
          {0.3, {}},
          {0.4, {}},
          {0.5, {}},
          {0.6, {}},
          {0.7, {}},
          {0.75, {}},
          {0.8, {}},
          {0.9, {}},
          {1, cat({{0, 0}, {32, 0.1464}, {128, 0.7438}, {192, 0.9950}}, up_to(224, 252, 4, 1.0)) +
                  Anchors{{255, 1}}}}});
    t.push_back(
        {"BLACKS",
         Kind::level,
         true,
         c65,
         {{-1, cat(up_to(0, 32, 4, 0.0), {{64, 0.0235}, {128, 0.3573}, {192, 0.6993}, {255, 1}})},
          {-0.9, {}},
          {-0.8, {}},
          {-0.7, {}},
          {-0.6, {}},
          {-0.5, {}},
          {-0.4, {}},
          {-0.3, {}},
          {-0.2, {}},
          {-0.1, {}},
          {0, {}},
          {0.25, {}},
          {0.5, {}},
          {0.75, {}},
          {1, {{0, 0}, {8, 0.0550}, {32, 0.1923}, {128, 0.5730}, {192, 0.7786}, {255, 1}}}}});
    t.push_back({"CONTRAST",
                 Kind::level,
                 false,
                 c65,
                 {{-1,
                   {{0, 0},
                    {32, 0.2155},
                    {64, 0.3414},
                    {96, 0.4367},
                    {128, 0.5105},
                    {160, 0.5804},
                    {192, 0.6745},
                    {224, 0.8068},
                    {255, 1}}},
                  {-0.75, {}},
                  {-0.5,
                   {{0, 0},
                    {32, 0.1687},
                    {64, 0.298},
                    {96, 0.4105},
                    {128, 0.5069},
                    {160, 0.6014},
                    {192, 0.7137},
                    {224, 0.8456},
                    {255, 1}}},
                  {-0.25, {}},
                  {0, {}},
                  {0.25, {}},
                  {0.5,
                   {{0, 0},
                    {32, 0.0818},
                    {64, 0.2},
                    {96, 0.3376},
                    {128, 0.4978},
                    {160, 0.661},
                    {192, 0.8},
                    {224, 0.9137},
                    {255, 1}}},
                  {0.75, {}},
                  {1,
                   {{0, 0},
                    {32, 0.035},
                    {64, 0.1451},
                    {96, 0.2977},
                    {128, 0.4926},
                    {160, 0.6928},
                    {192, 0.844},
                    {224, 0.9479},
                    {255, 1}}}}});
    t.push_back(
        {"EXPOSURE",
         Kind::stops,
         true,
         c70,
         {{-5, {{0, -2.9908}, {32, -4.4638}, {128, -5.0072}, {248, -5.5229}, {255, -6.7009}}},
          {-4, {}},
          {-3, {}},
          {-2, {}},
          {-1.5, {}},
          {-1, {{128, -0.9940}, {254, -0.9969}, {255, -0.0437}}},
          {-0.5, {}},
          {0, {}},
          {0.5, {}},
          {1, {{128, 1.0098}, {248, 1.1115}, {254, 1}, {255, 1}}},
          {1.5, {}},
          {2, {}},
          {3, {}},
          {4, {}},
          {5, cat({{0, 5.0501}, {128, 4.7704}}, up_to(192, 248, 4, 5.0)) +
                  Anchors{{249, 5}, {250, 5}, {251, 5}, {252, 5}, {253, 5}, {254, 5}, {255, 5}}}}});
    t.push_back({"SHADOWS",
                 Kind::level,
                 true,
                 c69,
                 {{-1, {{0, 0}, {2, 0.0009}, {16, 0.0121}, {64, 0.1738}, {128, 0.4784}, {255, 1}}},
                  {-0.5, {}},
                  {0, {}},
                  {0.5, {}},
                  {1,
                   {{0, 0},
                    {2, 0.0627},
                    {16, 0.2317},
                    {64, 0.3496},
                    {128, 0.5255},
                    {192, 0.7655},
                    {255, 1}}}}});
    t.push_back({"HIGHLIGHTS",
                 Kind::level,
                 true,
                 c69,
                 {{-1, {{0, 0}, {128, 0.4027}, {192, 0.5394}, {248, 0.7568}, {255, 0.8414}}},
                  {-0.5, {{255, 0.9424}}, true},
                  {0, {}},
                  {0.5, {}},
                  {1, {{0, 0}, {128, 0.6131}, {192, 0.9224}, {248, 1}, {252, 1}, {255, 1}}}}});
    return t;
}

// A float literal that reads back to the same 32-bit float.
std::string literal(float f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", f == 0.0f ? 0.0f : f);
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s + "f";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tone-tables OUTPUT.cpp\n", stderr);
        return 2;
    }
    std::string text =
        "// Generated by tools/tone-tables; do not edit.\n"
        "#include \"edit/stages/tone_tables.h\"\n\nnamespace orvan::curves {\nnamespace {\n";
    std::string defs;
    for (const TableSpec& t : specs()) {
        const auto rows = build(t);
        std::string lower = t.name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
        text += "constexpr float " + lower + "_rows[] = {";
        for (const RowSpec& r : t.rows) {
            text += literal(static_cast<float>(r.key)) + ", ";
        }
        text += "};\nconstexpr std::uint8_t " + lower + "_columns[] = {";
        for (int c : t.columns) text += std::to_string(c) + ", ";
        text += "};\nconstexpr float " + lower + "_values[] = {\n";
        for (const auto& row : rows) {
            text += "   ";
            for (double v : row) text += " " + literal(static_cast<float>(v)) + ",";
            text += "\n";
        }
        text += "};\n";
        defs += "extern const FittedTable " + std::string(t.name) + " = {" + lower + "_rows, " +
                lower + "_columns, " + lower + "_values};\n";
    }
    text += "}  // namespace\n\n" + defs + "\n}  // namespace orvan::curves\n";

    // Write beside the target and rename, so a broken run leaves no half file.
    const std::string out = argv[1];
    const std::string tmp = out + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "could not write %s\n", tmp.c_str());
        return 1;
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
