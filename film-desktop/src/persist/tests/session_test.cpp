/*
 * Checks how a session is written as TOML, which texts its reader takes or refuses, and what
 * loading and saving do to session.toml. The text tests turn Session values into text and back
 * without a settings folder. The reading cases all go through one parameterised test, each pairing
 * a text with either a check on the session read or the error expected. The file tests then put
 * whole, empty and damaged files in place and follow them through load and save, using
 * full_session() where a stored session must be told from the defaults.
 */
#include "persist/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <limits>

#include "persist/slots.h"
#include "persist/tests/record_text.h"
#include "persist/tests/settings_fixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::expect_round_trip;
using testing_settings::in_child;
using testing_settings::SettingsFolder;

// The values set here differ from the defaults spelled out in PlainKeysInOrderThenTheTables, so
// one that is lost in writing or reading shows up as a difference. When a field is added to
// Session, give it a value other than its default here.
Session full_session() {
    Session s;
    // The quotes inside the path must survive the quoting of the TOML string.
    s.photo = "/photos/roll \"7\"/DSC_0042.NEF";
    s.framing.quarter_turns = 1;
    s.framing.straighten = 1.5f;
    s.framing.crop = {0.05f, 0.1f, 0.95f, 0.9f};
    s.border = {BorderStyle::Instant, 0.08f, 200, 7};
    // A TOML text held as a plain string: its line feeds and equals signs must come back inside
    // this one value and not turn into keys of the session.
    s.look = "format = 2\nexposure = 0.3\n";
    s.page = "COLOUR";
    s.strip_layout = "bands";
    s.split = true;
    s.split_at = 0.375f;
    s.show_clipping = true;
    s.favourites = {"preset:warm_sepia.toml", "stock:builtin"};
    s.camera_folded = true;
    s.inspector_folded = true;
    s.simple = true;
    s.open_sections = std::vector<std::string>{"Film", "Lens & filters"};
    s.no_update_checks = true;
    // 18446744073709551615 is above 9223372036854775807, the largest integer TOML asks every
    // parser to take, so both writer and reader must handle the full unsigned range.
    s.last_update_check = std::numeric_limits<std::uint64_t>::max();
    s.keep_location = true;
    s.export_settings = {FileKind::tiff, 30, SizeKind::bigger, 100, 9};
    return s;
}

TEST(SessionText, RoundTripsThroughItsReaderAndTomllib) {
    // The defaults, every field set, and an empty list of open sections.
    std::vector<Session> sessions(3);
    sessions[1] = full_session();
    // emplace() makes a list that is present but empty. That is a different state from no list at
    // all, and the round trip must keep the two apart.
    sessions[2].open_sections.emplace();
    for (const Session& s : sessions) {
        expect_round_trip(s);
    }
}

TEST(SessionText, PlainKeysInOrderThenTheTables) {
    const auto text = Session{}.to_toml();
    ASSERT_TRUE(text);
    // photo and open_sections have no value in a default session, so their keys are left out
    // altogether. The plain keys must all come before the first header, since TOML gives each key
    // to the table opened last; for the same reason [framing.crop] follows the plain keys of
    // [framing].
    EXPECT_EQ(*text,
              "look = \"\"\npage = \"\"\nstrip_layout = \"\"\nsplit = false\nsplit_at = 0.5\n"
              "show_clipping = false\nfavourites = []\ncamera_folded = false\n"
              "inspector_folded = false\nsimple = false\nno_update_checks = false\n"
              "last_update_check = 0\nkeep_location = false\n"
              "\n[framing]\nquarter_turns = 0\nmirrored = false\nstraighten = 0.0\n"
              "\n[framing.crop]\nleft = 0.0\ntop = 0.0\nright = 1.0\nbottom = 1.0\n"
              "\n[border]\nstyle = \"None\"\nsize = 0.05\niso = 400\nframe = 12\n"
              "\n[export]\nkind = \"jpeg\"\nquality = 95\nsize = \"full\"\nlong_edge = 2048\n"
              "times = 2.0\n");
}

TEST(SessionText, APhotoPathThatIsNotUtf8IsNotWritten) {
    Session s;
    // The byte E9 is an e with an acute accent in Latin-1, but in UTF-8 it opens a three-byte
    // sequence, which the following dot breaks. TOML text must be UTF-8, so writing fails as a
    // whole instead of storing another path.
    s.photo = "/photos/caf\xe9.jpg";
    const auto text = s.to_toml();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
}

using ReadCase = testing_settings::ReadCase<Session>;

class SessionReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SessionReading, ReadsOrFailsAsAWhole) { testing_settings::expect_read(GetParam()); }

// Sets two fields and leaves the rest at their defaults, so comparing the whole struct also shows
// that keys missing from the text did not disturb the others. The array case relies on field
// order: ["png", 90] fills kind, then quality.
ExportSettings export_of(FileKind kind, std::uint8_t quality) {
    ExportSettings e;
    e.kind = kind;
    e.quality = quality;
    return e;
}

// An integer is taken where a float belongs (split_at = 1), but not the reverse (quality = 95.0),
// and 1 does not stand for true. Numbers out of range are refused, not wrapped: 300 does not
// become 44. Variant names must match in case; a table may name one if it has exactly one key with
// an empty table or array as its value. A date-time reads as a map without known keys, so export
// gets its defaults while page, which needs a string, fails. gtest requires the case names to be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Files, SessionReading,
    ::testing::Values(
        ReadCase{"empty", "", "",
                 [](const Session& s) {
                     EXPECT_EQ(s, Session{});
                     // Both must be absent, not present with an empty value.
                     EXPECT_FALSE(s.photo);
                     EXPECT_FALSE(s.open_sections);
                 }},
        ReadCase{"unknown_keys",
                 "zoom = { a = [1, { b = 2 }] }\nold = [[1], \"x\"]\npage = \"FILM\"\n", "",
                 [](const Session& s) { EXPECT_EQ(s.page, "FILM"); }},
        ReadCase{"empty_open_sections", "open_sections = []\n", "",
                 [](const Session& s) { EXPECT_EQ(s.open_sections, std::vector<std::string>{}); }},
        ReadCase{"stored_as_given",
                 "split_at = 1\n[export]\nquality = 30\nlong_edge = 100\ntimes = 9\n", "",
                 [](const Session& s) {
                     // Nothing is clamped or rounded to a preset on reading; the numbers arrive as
                     // the file has them.
                     EXPECT_EQ(s.split_at, 1.0f);
                     EXPECT_EQ(s.export_settings.quality, 30);
                     EXPECT_EQ(s.export_settings.long_edge, 100u);
                     EXPECT_EQ(s.export_settings.times, 9.0f);
                 }},
        ReadCase{"quality_zero", "export = { quality = 0 }\n", "",
                 [](const Session& s) { EXPECT_EQ(s.export_settings.quality, 0); }},
        ReadCase{
            "export_with_only_quality", "[export]\nquality = 80\n", "",
            [](const Session& s) { EXPECT_EQ(s.export_settings, export_of(FileKind::jpeg, 80)); }},
        ReadCase{
            "export_as_array", "export = [\"png\", 90]\n", "",
            [](const Session& s) { EXPECT_EQ(s.export_settings, export_of(FileKind::png, 90)); }},
        ReadCase{"kind_as_table", "export = { kind = { png = {} } }\n", "",
                 [](const Session& s) { EXPECT_EQ(s.export_settings.kind, FileKind::png); }},
        ReadCase{"kind_as_table_of_array", "export = { kind = { tiff = [] } }\n", "",
                 [](const Session& s) { EXPECT_EQ(s.export_settings.kind, FileKind::tiff); }},
        ReadCase{"export_date_time", "export = 1979-05-27\n", "",
                 [](const Session& s) { EXPECT_EQ(s.export_settings, ExportSettings{}); }},
        ReadCase{"last_update_check_big", "last_update_check = 18446744073709551615\n", "",
                 [](const Session& s) {
                     EXPECT_EQ(s.last_update_check, std::numeric_limits<std::uint64_t>::max());
                 }},
        ReadCase{"quality_too_big", "export = { quality = 300 }\n",
                 "invalid value: integer `300`, expected u8"},
        ReadCase{"quality_negative", "export = { quality = -1 }\n",
                 "invalid value: integer `-1`, expected u8"},
        ReadCase{"quality_float", "export = { quality = 95.0 }\n",
                 "invalid type: floating point `95.0`, expected u8"},
        ReadCase{"last_update_check_negative", "last_update_check = -1\n",
                 "invalid value: integer `-1`, expected u64"},
        ReadCase{"export_a_string", "export = \"png\"\n",
                 "invalid type: string \"png\", expected struct ExportSettings"},
        ReadCase{"kind_in_capitals", "export = { kind = \"PNG\" }\n",
                 "unknown variant `PNG`, expected one of `jpeg`, `png`, `tiff`"},
        ReadCase{"kind_jpeg_in_capitals", "[export]\nkind = \"JPEG\"\n", "unknown variant `JPEG`"},
        ReadCase{"kind_table_with_a_value", "export = { kind = { png = 1 } }\n",
                 "expected table, found integer"},
        ReadCase{"kind_empty_table", "export = { kind = {} }\n",
                 "wanted exactly 1 element, found 0 elements"},
        ReadCase{"size_unknown", "export = { size = \"huge\" }\n",
                 "unknown variant `huge`, expected one of `full`, `smaller`, `bigger`"},
        ReadCase{"page_date_time", "page = 1979-05-27\n", "invalid type: map, expected a string"},
        ReadCase{"favourite_not_a_text", "favourites = [\"preset:a.toml\", 3]\n",
                 "invalid type: integer `3`, expected a string"},
        ReadCase{"split_as_number", "split = 1\n", "invalid type: integer `1`, expected a boolean"},
        ReadCase{"border_style_lower_case", "[border]\nstyle = \"white\"\n",
                 "unknown variant `white`"},
        ReadCase{"repeated_key", "page = \"A\"\npage = \"B\"\n", "duplicate key"}),
    testing_settings::case_name<Session>);

class SessionFile : public SettingsFolder {};

TEST_F(SessionFile, MissingEmptyAndDamagedFiles) {
    EXPECT_FALSE(Session::load(dir_));
    write(dir_ / "session.toml", "");
    // An empty text is valid TOML with every key missing, so this gives a session, while a missing
    // file gives none.
    EXPECT_EQ(Session::load(dir_), Session{});  // empty is a session of defaults
    // The array is never closed, so the parse fails, and the good page line before it is not
    // rescued.
    write(dir_ / "session.toml", "page = \"LIGHT\"\nsplit = [\n");
    EXPECT_FALSE(Session::load(dir_));

    // The next save writes a whole file and keeps the damaged one aside.
    const Session s = full_session();
    ASSERT_TRUE(s.save(dir_));
    EXPECT_EQ(Session::load(dir_), s);
    EXPECT_EQ(read(settings::unreadable_copy(dir_ / "session.toml", 1)),
              "page = \"LIGHT\"\nsplit = [\n");
}

TEST_F(SessionFile, FavouritesRenamedAsTheyLoad) {
    // The first two entries hold a name that is replaced, once with .toml after "preset:" and once
    // bare after "stock:". The other three must pass unchanged and in their places: one has two
    // colons, one has none, and one is a well-formed preset whose name is not replaced.
    const std::string text =
        "favourites = [\"preset:fuji_velvia.toml\", \"stock:fuji_velvia\", \"a:b:c\", "
        "\"nocolon\", \"preset:golden_hour_portrait.toml\"]\n";
    write(dir_ / "session.toml", text);
    // The new names exist in the loaded session; the file keeps the old ones until a session is
    // saved.
    const auto s = Session::load(dir_);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->favourites,
              (std::vector<std::string>{"preset:vivid_landscape.toml", "stock:vivid_landscape",
                                        "a:b:c", "nocolon", "preset:golden_hour_portrait.toml"}));
    EXPECT_EQ(read(dir_ / "session.toml"), text);  // loading rewrites nothing
}

TEST_F(SessionFile, ASaveThatCannotBeWrittenLeavesTheOldFile) {
    // A good file has to be there first, so that the failed save has something it could damage.
    ASSERT_TRUE(full_session().save(dir_));
    const std::string before = read(dir_ / "session.toml");
    Session s;
    s.photo = "/caf\xe9.jpg";
    // The error is the one to_toml() gives: the text must be complete before the old file is
    // replaced.
    const auto saved = s.save(dir_);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(read(dir_ / "session.toml"), before);
}

// With no settings folder at all, loading gives the defaults and leaves an
// empty settings folder behind (in a child: the folder comes from the
// environment of the process).
TEST_F(SessionFile, LoadingWithNoFolderMakesAnEmptyOne) {
    // Expectations that fail in a child do not reach the parent's gtest, so the result travels as
    // the exit code. The body must leave by itself, since in_child exits with 0 when the body
    // returns. A wait status of 0 means a normal exit with code 0; a child ended by a signal gives
    // another value.
    const int status = in_child([&] {
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        // Without an argument, load finds its folder through the environment, which setenv has
        // changed in the child alone. Session goes first, so it meets a root without a settings
        // folder.
        const bool none = !Session::load();
        const bool eight_empty = Slots::load() == Slots{};
        ::_exit(none && eight_empty ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    // Not dir_, but a folder below the configuration home set in the child. It still lies under
    // root_, so TearDown removes it.
    const fs::path made = root_ / "Orvan" / "settings";
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_TRUE(fs::is_empty(made));
}

}  // namespace
}  // namespace orvan
