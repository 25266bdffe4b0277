/*
 * Runs the record tables end to end on two small records, one held as an optional sub-table of the
 * other. Text is parsed and read into a record through its table, and a record is written back
 * through a sink over a text writer. The checks and the replacing of non-finite floats are called
 * on records directly. The codec and table specialisations come before the helpers and tests,
 * because they must be declared before anything instantiates them.
 */
#include "toml/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

enum class Shade : std::uint8_t { light, dark };
// Indexed by the enumeration's value, so the names must stay in the order of `Shade`.
constexpr std::array<std::string_view, 2> SHADE_NAMES = {"light", "dark"};

struct Inner {
    float a = 0;
    std::array<float, 2> b{};
    // Needed even though no `Inner` is left out at its default: the write function made for each
    // field compiles a comparison of the member with its default.
    bool operator==(const Inner&) const = default;
};

// A record with one field of each kind the tables describe.
struct Sample {
    // These initial values are what a key left out of the text keeps, and what `spread` is
    // compared with when written.
    std::string name;
    float gain = 1;
    float spread = 0;  // left out of what is written while 0
    std::int32_t steps = 0;
    Shade shade = Shade::light;
    std::optional<Inner> inner;
    bool operator==(const Sample&) const = default;
};

// Applied after the codec has read the value and before it is stored, so 40 is kept as 10. Writing
// does not pass through it.
std::int32_t at_most_ten(std::int32_t v) { return std::min(v, 10); }

// Returns `Check` so that both arms of the conditionals below have one type.
toml_form::Check fail(const char* message) { return std::unexpected(std::string(message)); }

}  // namespace

namespace toml_form {

template <>
struct Codec<Shade> : NamedCodec<Shade, SHADE_NAMES> {};

template <>
struct RecordTable<Inner> {
    static constexpr std::string_view name = "Inner";
    // The order here is also the order of a positional array.
    static constexpr std::array fields = {field<&Inner::a>("a", Presence::required),
                                          field<&Inner::b>("b", Presence::required)};
};

// The checks run spread, then gain, then name: not the key order.
template <>
struct RecordTable<Sample> {
    static constexpr std::string_view name = "Sample";
    // The places must run from 1 without a gap: `check_fields` stops gathering at the first place
    // no field has, and a check left over then fails the build.
    static constexpr std::array fields = {
        field<&Sample::name>("name", Presence::required)
            .checked(
                3,
                [](const Sample& s) { return s.name.empty() ? fail("name is empty") : Check{}; }),
        field<&Sample::gain>("gain").checked(
            2, [](const Sample& s) { return s.gain > 0 ? Check{} : fail("gain must be above 0"); }),
        field<&Sample::spread>("spread", Presence::omitted_at_default)
            .checked(1,
                     [](const Sample& s) {
                         // Written as the condition that must hold, so a NaN, which compares
                         // false, is refused too.
                         return s.spread >= 0 ? Check{} : fail("spread must not be negative");
                     }),
        field<&Sample::steps, &at_most_ten>("steps"),
        field<&Sample::shade>("shade"),
        field<&Sample::inner>("inner"),
    };
};

}  // namespace toml_form

namespace {

toml_form::Result<Sample> read(std::string_view text) {
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return toml_form::read_record<Sample>(toml_form::Reader(toml_form::Mode::value), doc->root);
}

std::string written(const Sample& s) {
    toml_form::Writer w(toml_form::Style::compact);
    // The sink keeps a reference to the writer, which must outlive it. The text is taken from the
    // writer once all fields are in.
    toml_form::TextSink sink(w);
    toml_form::write_fields(sink, s);
    return w.finish();
}

TEST(RecordFields, ReadKeepsDefaultsSettlesAndRefusesWhatTheTableRefuses) {
    const struct {
        const char* name;
        const char* text;
        // The whole message is compared, with its final newline and, for a fault inside a member,
        // the `in` line naming that member.
        const char* error;  // nullptr: reads
    } cases[] = {
        {"only_the_required", "name = \"x\"\n", nullptr},
        {"all",
         "name = \"x\"\ngain = 2.0\nspread = 0.5\nsteps = 3\nshade = \"dark\"\n"
         "inner = {a = 1.0, b = [2.0, 3.0]}\n",
         nullptr},
        {"positional", "v = [\"x\", 2.0]\n", nullptr},
        {"missing_required", "gain = 2.0\n", "missing field `name`\n"},
        {"unknown_key", "name = \"x\"\ncolour = 1\n",
         "unknown field `colour`, expected one of `name`, `gain`, `spread`, `steps`, `shade`, "
         "`inner`\n"},
        {"unknown_name", "name = \"x\"\nshade = \"grey\"\n",
         "unknown variant `grey`, expected `light` or `dark`\nin `shade`\n"},
        {"inner_missing", "name = \"x\"\ninner = {a = 1.0}\n", "missing field `b`\nin `inner`\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = toml_form::parse(c.text);
        ASSERT_TRUE(doc);
        // A TOML document is always a table at its root, so the positional case puts its array
        // under `v`. There `"x"` goes to `name` and 2.0 to `gain`, the first two fields, and the
        // rest keep their defaults.
        const toml_form::Value* v = doc->root.find("v");
        const toml_form::Reader r(toml_form::Mode::value);
        auto s = toml_form::read_record<Sample>(r, v ? *v : doc->root);
        if (c.error) {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().text(), c.error);
        } else {
            ASSERT_TRUE(s) << s.error().text();
            EXPECT_EQ(s->name, "x");
        }
    }
    const auto clamped = read("name = \"x\"\nsteps = 40\n");
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->steps, 10);
    EXPECT_EQ(clamped->gain, 1);
}

TEST(RecordFields, WritesInKeyOrderLeavingOutWhatIsAtItsDefaultAndWhatIsAbsent) {
    Sample s;
    s.name = "x";
    EXPECT_EQ(written(s), "name = \"x\"\ngain = 1.0\nsteps = 0\nshade = \"light\"\n");
    s.spread = -0.0f;  // equal to the default 0
    EXPECT_EQ(written(s), "name = \"x\"\ngain = 1.0\nsteps = 0\nshade = \"light\"\n");
    s.spread = 0.25f;
    s.shade = static_cast<Shade>(7);  // outside the enumeration: its first name
    s.inner = Inner{1, {2, 3}};
    // `inner` is last in the table, so its header follows the plain keys. A plain key written
    // after `[inner]` would be read as part of it.
    EXPECT_EQ(written(s),
              "name = \"x\"\ngain = 1.0\nspread = 0.25\nsteps = 0\nshade = \"light\"\n\n"
              "[inner]\na = 1.0\nb = [2.0, 3.0]\n");
    // The value 7 was written as `light` and could not come back equal, so a real one is set
    // before the round trip.
    s.shade = Shade::dark;
    auto back = read(written(s));
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, s);
}

TEST(RecordFields, ChecksRunInTheirOwnOrderAndStopAtTheFirstProblem) {
    // Each step adds a fault with an earlier place and leaves the later ones in, so the changing
    // message shows the order: name is third, gain second, spread first.
    Sample s;  // empty name, and then each of the others wrong in turn
    EXPECT_EQ(toml_form::check_fields(s).error(), "name is empty");
    s.gain = 0;
    EXPECT_EQ(toml_form::check_fields(s).error(), "gain must be above 0");
    s.spread = -1;
    EXPECT_EQ(toml_form::check_fields(s).error(), "spread must not be negative");
    Sample fine;
    fine.name = "x";
    EXPECT_TRUE(toml_form::check_fields(fine));
}

TEST(RecordFields, MakeFiniteReplacesOnlyTheFloatsThatAreNotFinite) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // NaN gives way to 5 and the infinity to 6, each from the same position in the fallback, while
    // the finite 2 stays and the fallback's 7 goes unused. A NaN left in would also fail the
    // comparison, as it never equals itself.
    Inner in{std::nanf(""), {inf, 2}};
    toml_form::make_finite(in, Inner{5, {6, 7}});
    EXPECT_EQ(in, (Inner{5, {6, 2}}));
}

}  // namespace
}  // namespace orvan
