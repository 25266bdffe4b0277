/*
 * Checks that validating a film stock stops at the first broken rule and reports its exact
 * message. A table of cases starts from a sound slide or negative, changes a few values and names
 * the message to expect. A second test takes one stock full of faults and mends them one by one,
 * which pins the order of the checks: name, curve fix, single values, grain curve, paper, the two
 * matrices, then the three curves. The remaining tests hold the members' own checks and some small
 * helpers to the same rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "film/stock_file.h"

namespace orvan::stock {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
// NaN compares false with both ends of a range, so a check that only asks whether a value lies
// outside would let it through.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// This stock must pass every check itself, or the cases built on it would report its fault and not
// their own.
FilmStock sound_slide() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Test slide";
    return s;
}

// Differs from the slide only in its kind, so a case that passes here and fails there does so
// through a rule about the kind.
FilmStock sound_negative() {
    FilmStock s = sound_slide();
    s.kind = FilmKind::negative;
    return s;
}

// Sets from below to and the ranges above 0, as the checks demand, and leaves the per-channel
// values as CurveFix makes them.
CurveFix sound_fix() {
    CurveFix f;
    f.from = -2;
    f.to = 2;
    f.range = {1, 1, 1};
    return f;
}

// make builds the stock only when the test runs, so the table holds recipes and not finished
// stocks.
struct Case {
    const char* name;
    std::function<FilmStock()> make;
    const char* message;  // empty: passes
};

// GoogleTest finds this function through the namespace of Case; without it a failure would print
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StockChecks : public ::testing::TestWithParam<Case> {};

// The error is streamed only when the expectation fails, so it is not read from a passing result.
// In the other branch the ASSERT leaves the test before error() could be called on a success.
TEST_P(StockChecks, GiveTheFirstMessage) {
    const auto r = validate(GetParam().make());
    if (std::string(GetParam().message).empty()) {
        EXPECT_TRUE(r.has_value()) << r.error();
    } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), GetParam().message);
    }
}

// Turns an edit into a recipe: f is copied into the closure, and each call applies it to a new
// sound slide, so no case sees the changes of another.
template <class F>
std::function<FilmStock()> slide(F f) {
    return [f] {
        FilmStock s = sound_slide();
        f(s);
        return s;
    };
}
// The same on a negative, for values such as development or paper that a slide is refused for
// having at all.
template <class F>
std::function<FilmStock()> negative(F f) {
    return [f] {
        FilmStock s = sound_negative();
        f(s);
        return s;
    };
}

// Values on a limit are sound, as grain 0.2 and halation 10 show, and those just past it are not.
// An infinite iso is refused with the same words as 0. A name made only of spaces counts as empty,
// Unicode ones such as U+3000 included, while one letter between them is enough.
const Case cases[] = {
    {"sound_slide", slide([](FilmStock&) {}), ""},
    {"sound_negative", negative([](FilmStock&) {}), ""},
    {"blank_name", slide([](FilmStock& s) { s.name = "  "; }), "stock name must not be empty"},
    {"empty_name", slide([](FilmStock& s) { s.name = ""; }), "stock name must not be empty"},
    {"tab_name", slide([](FilmStock& s) { s.name = "\t\n"; }), "stock name must not be empty"},
    {"unicode_space_name", slide([](FilmStock& s) { s.name = "\u3000\u00a0 \u2028"; }),
     "stock name must not be empty"},
    {"name_with_space_inside", slide([](FilmStock& s) { s.name = "\u3000x\u3000"; }), ""},
    {"fix_first", slide([](FilmStock& s) {
         // iso is broken too, but its check comes later, so the curve fix message must win.
         s.iso = 0;
         s.curve_fix = sound_fix();
         s.curve_fix->to = s.curve_fix->from;
     }),
     "curve_fix: need from < to and every range above 0"},
    {"fix_not_finite", slide([](FilmStock& s) {
         s.curve_fix = sound_fix();
         s.curve_fix->blue[31] = nan;
     }),
     "curve_fix: all values must be finite numbers"},
    {"fix_range_zero", slide([](FilmStock& s) {
         s.curve_fix = sound_fix();
         s.curve_fix->range[1] = 0;
     }),
     "curve_fix: need from < to and every range above 0"},
    {"fix_half_passes", slide([](FilmStock& s) {
         s.curve_fix = sound_fix();
         // The limit is on the size of the fix, whatever its sign, and includes 0.5 itself; 0.51
         // in the next case is over it.
         s.curve_fix->red[3] = 0.5f;
         s.curve_fix->green[3] = -0.5f;
     }),
     ""},
    {"fix_over_half", slide([](FilmStock& s) {
         s.curve_fix = sound_fix();
         s.curve_fix->green[0] = 0.51f;
     }),
     "curve_fix: a fix over 0.5 means the curve itself is wrong: fit it again"},
    {"iso_zero", slide([](FilmStock& s) { s.iso = 0; }), "iso must be above 0"},
    {"iso_negative", slide([](FilmStock& s) { s.iso = -100; }), "iso must be above 0"},
    {"iso_inf", slide([](FilmStock& s) { s.iso = inf; }), "iso must be above 0"},
    {"iso_nan", slide([](FilmStock& s) { s.iso = nan; }), "iso must be above 0"},
    {"interlayer_spread", slide([](FilmStock& s) { s.interlayer_spread = 100.5f; }),
     "interlayer_spread must be between 0 and 100 (micrometres)"},
    {"interlayer_spread_end", slide([](FilmStock& s) { s.interlayer_spread = 100; }), ""},
    {"scatter", slide([](FilmStock& s) {
         s.scatter = {5, -1, 5};
     }),
     "scatter values must be between 0 and 50 (micrometres)"},
    {"scatter_nan", slide([](FilmStock& s) {
         s.scatter = {5, 5, nan};
     }),
     "scatter values must be between 0 and 50 (micrometres)"},
    {"base", slide([](FilmStock& s) { s.base = 501; }),
     "base must be between 0 and 500 (micrometres)"},
    {"push_gamma", slide([](FilmStock& s) { s.push_gamma = 0.6f; }),
     "push_gamma must be between 0 and 0.5"},
    {"development_on_slide", slide([](FilmStock& s) {
         // Contrast 1 and speed 0 are within their ranges, so a slide is refused merely for having
         // a development.
         s.development = Development{{{{1, 1, 1}, {1, 1, 1}}}, {{{0, 0, 0}, {0, 0, 0}}}};
     }),
     "development is only for negatives"},
    {"development_sound", negative([](FilmStock& s) {
         // Both ends of both ranges count as inside: contrast 1 and 2, speed 0 and 0.6.
         s.development = Development{{{{1, 1.5f, 2}, {1, 1, 1}}}, {{{0, 0.6f, 0}, {0, 0, 0}}}};
     }),
     ""},
    {"development_contrast", negative([](FilmStock& s) {
         // The speed of 9 is out of range as well, which shows that contrast is checked first.
         s.development = Development{{{{1, 1, 1}, {1, 2.1f, 1}}}, {{{0, 0, 9}, {0, 0, 0}}}};
     }),
     "development.contrast values must be between 1 and 2"},
    {"development_speed", negative([](FilmStock& s) {
         s.development = Development{{{{1, 1, 1}, {1, 1, 1}}}, {{{0, 0, 0}, {0, 0.7f, 0}}}};
     }),
     "development.speed values must be between 0 and 0.6"},
    {"push_dmax_loss", slide([](FilmStock& s) { s.push_dmax_loss = -0.1f; }),
     "push_dmax_loss must be between 0 and 1"},
    {"grain", slide([](FilmStock& s) { s.grain = 0.21f; }), "grain must be between 0 and 0.2"},
    {"grain_end", slide([](FilmStock& s) { s.grain = 0.2f; }), ""},
    {"grain_cloud", slide([](FilmStock& s) { s.grain_cloud = 51; }),
     "grain_cloud must be between 0 and 50 (micrometres)"},
    {"grain_color", slide([](FilmStock& s) { s.grain_color = 1.5f; }),
     "grain_color must be between 0 and 1"},
    {"push_grain", slide([](FilmStock& s) { s.push_grain = nan; }),
     "push_grain must be between 0 and 1"},
    {"halation", slide([](FilmStock& s) { s.halation = 10.5f; }),
     "halation must be between 0 and 10"},
    {"halation_end", slide([](FilmStock& s) { s.halation = 10; }), ""},
    {"halation_tint", slide([](FilmStock& s) {
         s.halation_tint = {1, 2.5f, 0};
     }),
     "halation_tint values must be between 0 and 2"},
    {"print_cast_ends", negative([](FilmStock& s) {
         s.print_cast = {-4, 4};
     }),
     ""},
    {"print_cast_range", negative([](FilmStock& s) {
         s.print_cast = {4.5f, 0};
     }),
     "print_cast values must be between -4 and 4"},
    {"print_cast_nan", negative([](FilmStock& s) {
         s.print_cast = {0, nan};
     }),
     "print_cast values must be between -4 and 4"},
    {"print_cast_zero_slide", slide([](FilmStock& s) {
         // -0.0f equals 0, so this counts as no cast and a slide may carry it.
         s.print_cast = {0, -0.0f};
     }),
     ""},
    {"print_cast_on_slide", slide([](FilmStock& s) {
         s.print_cast = {0.1f, 0};
     }),
     "print_cast is only used by kind = \"negative\" stocks"},
    {"grain_curve_ten", slide([](FilmStock& s) {
         s.grain_curve = GrainCurve{};
         (*s.grain_curve)[2][7] = 10;
     }),
     ""},
    {"grain_curve_over", slide([](FilmStock& s) {
         s.grain_curve = GrainCurve{};
         (*s.grain_curve)[1][0] = 10.01f;
     }),
     "grain_curve values must be between 0 and 10"},
    {"paper_on_slide", slide([](FilmStock& s) {
         // The paper takes the stock's own sound curves, which leaves the kind as the only fault.
         s.paper = Paper{s.red, s.green, s.blue};
     }),
     "paper is only used by kind = \"negative\" stocks"},
    {"paper_and_print", negative([](FilmStock& s) {
         s.paper = Paper{s.red, s.green, s.blue};
         s.print = MeasuredPrint::reef_100;
     }),
     "use either print or paper, not both"},
    {"print_on_slide", slide([](FilmStock& s) { s.print = MeasuredPrint::reef_100; }), ""},
    {"print_on_negative", negative([](FilmStock& s) { s.print = MeasuredPrint::evening_200; }), ""},
    {"paper_blue_gamma", negative([](FilmStock& s) {
         s.paper = Paper{s.red, s.green, s.blue};
         s.paper->blue.gamma = 0;
     }),
     "paper.blue: gamma must be above 0"},
    {"interlayer_sum_within", slide([](FilmStock& s) {
         // A row may miss 1 by a little: 1.0005 passes, while 1.002 in the next case fails and is
         // printed in the message.
         s.interlayer[0] = {1, 0, 0.0005f};
     }),
     ""},
    {"interlayer_sum", slide([](FilmStock& s) {
         s.interlayer[0] = {1, 0, 0.002f};
     }),
     "interlayer red row sums to 1.002, must be 1 (keeps greys neutral)"},
    {"interlayer_diagonal", slide([](FilmStock& s) {
         // The row sums to 1, so only the diagonal rule can refuse it.
         s.interlayer[1] = {0.5f, 0, 0.5f};
     }),
     "interlayer green row: diagonal must be above 0"},
    {"interlayer_finite", slide([](FilmStock& s) {
         // The sum is infinite as well, but within a row the finite check comes before the sum.
         s.interlayer[2] = {0, 1, inf};
     }),
     "interlayer blue row: values must be finite"},
    {"interlayer_row_by_row", slide([](FilmStock& s) {
         s.interlayer[0] = {1, 0, 0.5f};  // sum fails
         s.interlayer[1] = {0, nan, 0};   // would fail earlier in its own row
     }),
     "interlayer red row sums to 1.5, must be 1 (keeps greys neutral)"},
    {"interlayer_before_sensitivity", slide([](FilmStock& s) {
         // The blue row has both a diagonal and a sum of 0, and the diagonal is reported. The bad
         // sensitivity row is not reached while the interlayer matrix has a fault.
         s.interlayer[2] = {0, 0, 0};
         s.sensitivity[0] = {0.5f, 0.5f, 0.5f};
     }),
     "interlayer blue row: diagonal must be above 0"},
    {"sensitivity_sum", slide([](FilmStock& s) {
         s.sensitivity[0] = {0.5f, 0.5f, 0.5f};
     }),
     "sensitivity red row sums to 1.5, must be 1 (keeps greys neutral)"},
    {"matrices_before_curves", slide([](FilmStock& s) {
         s.sensitivity[0] = {0.5f, 0.5f, 0.5f};
         s.red.gamma = 0;
     }),
     "sensitivity red row sums to 1.5, must be 1 (keeps greys neutral)"},
    {"red_dmin_dmax", slide([](FilmStock& s) { s.red.dmax = s.red.dmin; }),
     "red: need 0 <= dmin < dmax"},
    {"red_dmin_negative", slide([](FilmStock& s) { s.red.dmin = -0.1f; }),
     "red: need 0 <= dmin < dmax"},
    {"green_not_finite", slide([](FilmStock& s) { s.green.midpoint = inf; }),
     "green: all values must be finite numbers"},
    {"blue_softness", slide([](FilmStock& s) { s.blue.highlight_softness = 0; }),
     "blue: softness values must be above 0"},
    {"red_before_blue", slide([](FilmStock& s) {
         // Blue is broken first here, yet red is reported: the order of the checks counts, not
         // that of the edits.
         s.blue.gamma = 0;
         s.red.shadow_softness = -1;
     }),
     "red: softness values must be above 0"},
};

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(InOrder, StockChecks, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stock that fails every check; each step names the message the checks
// give now and mends that fault, so the messages must come in check order.
struct Step {
    const char* message;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the stock they are given.
    void (*mend)(FilmStock&);
};

// A mend must clear its own fault and leave the later ones in place, so entries cannot be moved or
// dropped alone. Some mends open the way to the next check: a slide with a development becomes a
// negative, and only then are contrast and speed looked at.
const Step steps[] = {
    {"stock name must not be empty", [](FilmStock& s) { s.name = "Mended"; }},
    {"curve_fix: all values must be finite numbers",
     [](FilmStock& s) { s.curve_fix->clear[0] = 0; }},
    {"curve_fix: need from < to and every range above 0",
     [](FilmStock& s) { s.curve_fix->to = 2; }},
    {"curve_fix: a fix over 0.5 means the curve itself is wrong: fit it again",
     [](FilmStock& s) { s.curve_fix->red[0] = 0; }},
    {"iso must be above 0", [](FilmStock& s) { s.iso = 100; }},
    {"interlayer_spread must be between 0 and 100 (micrometres)",
     [](FilmStock& s) { s.interlayer_spread = 0; }},
    {"scatter values must be between 0 and 50 (micrometres)",
     [](FilmStock& s) {
         s.scatter = {5, 5, 5};
     }},
    {"base must be between 0 and 500 (micrometres)", [](FilmStock& s) { s.base = 0; }},
    {"push_gamma must be between 0 and 0.5", [](FilmStock& s) { s.push_gamma = 0.15f; }},
    {"development is only for negatives", [](FilmStock& s) { s.kind = FilmKind::negative; }},
    {"development.contrast values must be between 1 and 2",
     [](FilmStock& s) { s.development->contrast[1][2] = 1; }},
    {"development.speed values must be between 0 and 0.6",
     [](FilmStock& s) {
         // The stock turns back into a slide because the later print_cast and paper steps expect a
         // complaint about the kind. The development has to go with it, or the slide would be
         // refused for that again.
         s.development.reset();
         s.kind = FilmKind::slide;
     }},
    {"push_dmax_loss must be between 0 and 1", [](FilmStock& s) { s.push_dmax_loss = 0.4f; }},
    {"grain must be between 0 and 0.2", [](FilmStock& s) { s.grain = 0.02f; }},
    {"grain_cloud must be between 0 and 50 (micrometres)", [](FilmStock& s) { s.grain_cloud = 0; }},
    {"grain_color must be between 0 and 1", [](FilmStock& s) { s.grain_color = 0; }},
    {"push_grain must be between 0 and 1", [](FilmStock& s) { s.push_grain = 0.25f; }},
    {"halation must be between 0 and 10", [](FilmStock& s) { s.halation = 1; }},
    {"halation_tint values must be between 0 and 2",
     [](FilmStock& s) {
         s.halation_tint = {1, 0.3f, 0.08f};
     }},
    {"print_cast values must be between -4 and 4",
     [](FilmStock& s) {
         // In range but not zero, so the next message is the one about a cast on a slide.
         s.print_cast = {0.1f, 0};
     }},
    {"print_cast is only used by kind = \"negative\" stocks",
     [](FilmStock& s) {
         s.print_cast = {0, 0};
     }},
    {"grain_curve values must be between 0 and 10", [](FilmStock& s) { s.grain_curve.reset(); }},
    {"paper is only used by kind = \"negative\" stocks",
     [](FilmStock& s) { s.kind = FilmKind::negative; }},
    {"use either print or paper, not both", [](FilmStock& s) { s.print.reset(); }},
    {"paper.red: need 0 <= dmin < dmax", [](FilmStock& s) { s.paper->red.dmin = 0; }},
    {"paper.blue: gamma must be above 0", [](FilmStock& s) { s.paper.reset(); }},
    {"interlayer red row sums to 1.5, must be 1 (keeps greys neutral)",
     [](FilmStock& s) {
         s.interlayer[0] = {1, 0, 0};
     }},
    {"interlayer green row: diagonal must be above 0",
     [](FilmStock& s) {
         s.interlayer[1] = {0, 1, 0};
     }},
    {"interlayer blue row: values must be finite",
     [](FilmStock& s) {
         s.interlayer[2] = {0, 0, 1};
     }},
    {"sensitivity red row: values must be finite",
     [](FilmStock& s) {
         s.sensitivity[0] = {1, 0, 0};
     }},
    {"red: all values must be finite numbers", [](FilmStock& s) { s.red.midpoint = 0; }},
    {"red: need 0 <= dmin < dmax",
     [](FilmStock& s) {
         // Both ends are wrong, -1 and -2, and one mend has to settle the whole 0 <= dmin < dmax
         // rule.
         s.red.dmin = 0.1f;
         s.red.dmax = 3;
     }},
    {"red: gamma must be above 0", [](FilmStock& s) { s.red.gamma = 1; }},
    {"red: softness values must be above 0", [](FilmStock& s) { s.red.shadow_softness = 0.3f; }},
    {"green: need 0 <= dmin < dmax", [](FilmStock& s) { s.green.dmax = 3; }},
    {"blue: softness values must be above 0",
     [](FilmStock& s) { s.blue.highlight_softness = 0.3f; }},
};

TEST(StockChecks, EveryCheckInItsOrder) {
    FilmStock s = sound_slide();
    s.name = " \t ";
    s.curve_fix = sound_fix();
    // The fix gets three faults: a value that is not finite, from equal to to, and -0.6, which is
    // over 0.5 in size. They are reported in that order.
    s.curve_fix->clear[0] = inf;
    s.curve_fix->to = s.curve_fix->from;
    s.curve_fix->red[0] = -0.6f;
    s.iso = 0;
    s.interlayer_spread = 101;
    s.scatter = {5, 50.5f, 5};
    s.base = -1;
    s.push_gamma = 0.51f;
    s.development = Development{{{{1, 1, 1}, {1, 1, 2.5f}}}, {{{0, 0, 0.7f}, {0, 0, 0}}}};
    s.push_dmax_loss = 1.1f;
    s.grain = -0.01f;
    s.grain_cloud = 50.5f;
    s.grain_color = nan;
    s.push_grain = 2;
    s.halation = -1;
    s.halation_tint = {2.1f, 0, 0};
    s.print_cast = {-4.5f, 0};
    s.grain_curve = GrainCurve{};
    (*s.grain_curve)[0][0] = -1;
    // Copied while the stock's curves are still sound, so the paper's curves have only the two
    // faults set right below. Taken after the curves are broken, the paper would give messages
    // that the steps do not expect.
    s.paper = Paper{s.red, s.green, s.blue};
    s.paper->red.dmin = -0.5f;
    s.paper->blue.gamma = 0;
    s.print = MeasuredPrint::reef_100;
    // Each row breaks a different rule: red sums to 1.5, green has 0 on its diagonal and blue
    // holds a NaN.
    s.interlayer = {{{1, 0, 0.5f}, {0.5f, 0, 0.5f}, {0, 0, nan}}};
    s.sensitivity[0] = {1, inf, 0};
    // Breaks the four curve rules at once, and the steps clear them in the order finite values,
    // dmin and dmax, gamma, softness.
    s.red = {-1, -2, 0, inf, 0, 0.3f};
    s.green.dmax = s.green.dmin;
    // Negative zero is not above 0 either, so it must be refused like 0.
    s.blue.highlight_softness = -0.0f;
    // The ASSERTs end the test at the first wrong message, since every later one depends on the
    // mends before it.
    for (const Step& step : steps) {
        const auto r = validate(s);
        ASSERT_FALSE(r.has_value()) << "expected: " << step.message;
        ASSERT_EQ(r.error(), step.message);
        step.mend(s);
    }
    // Nothing may be left after the last mend, which shows that the steps cover all the faults set
    // above.
    EXPECT_TRUE(validate(s)) << validate(s).error();
}

// The paper's own check and that of the whole stock must agree to the letter, prefix included. The
// stock is a negative because a slide would be refused for having a paper before its curves are
// looked at.
TEST(StockChecks, MembersGiveTheSameMessages) {
    FilmStock s = sound_negative();
    s.paper = Paper{s.red, s.green, s.blue};
    s.paper->green.dmin = -1;
    EXPECT_EQ(s.paper->check().error(), "paper.green: need 0 <= dmin < dmax");
    EXPECT_EQ(s.validate().error(), "paper.green: need 0 <= dmin < dmax");
    EXPECT_TRUE(s.red.check("red"));
    CurveFix f = sound_fix();
    EXPECT_TRUE(f.check());
    // A NaN range is not above 0 either, but the finite check comes first and gives the message.
    f.range[2] = nan;
    EXPECT_EQ(f.check().error(), "curve_fix: all values must be finite numbers");
}

// The digits stop once they identify the float, so 1.002f prints as 1.002 without its binary tail,
// and zeros fill the places where an exponent would otherwise stand. The sums in the matrix
// messages have the same form.
TEST(StockChecks, ShortestFloatIsPlainAndExact) {
    EXPECT_EQ(shortest_float(1.5f), "1.5");
    EXPECT_EQ(shortest_float(1.002f), "1.002");
    EXPECT_EQ(shortest_float(2.0f), "2");
    EXPECT_EQ(shortest_float(1e-7f), "0.0000001");
    EXPECT_EQ(shortest_float(1e20f), "100000000000000000000");
}

// Both helpers compare exactly: -0.0f equals 0, NaN equals nothing, and 5.0001f is already
// different from the default of 5.
TEST(StockChecks, OmissionTests) {
    EXPECT_TRUE(print_cast_is_zero({0, -0.0f}));
    EXPECT_FALSE(print_cast_is_zero({0, nan}));
    EXPECT_TRUE(scatter_is_default({5, 5, 5}));
    EXPECT_FALSE(scatter_is_default({5, 5, 5.0001f}));
}

}  // namespace
}  // namespace orvan::stock
