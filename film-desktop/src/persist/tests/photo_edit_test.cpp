/*
 * Checks how a PhotoEdit is turned into TOML text, read back, and kept in one file per photo. The
 * first tests write records and compare the text with the reader, with tomllib or with an exact
 * string. A table of ReadCase rows then feeds texts to PhotoEdit::from_toml, and each row expects
 * either a record or the start of an error message. The last tests use the settings folder of
 * SettingsFolder and follow edits from a photo's path to a file under edits, through save, load
 * and removal. full_edit supplies the dense record shared by the text tests and the file tests.
 */
#include "persist/photo_edit.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "persist/settings_folder.h"
#include "persist/tests/record_text.h"
#include "persist/tests/settings_fixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::expect_round_trip;
using testing_settings::SettingsFolder;

// Everything but the shape keeps its default, so comparing a read mask with this one also checks
// the defaults the reader filled in. The parameter type lets callers pass bare points:
// mask_of({{0, 0}, {1, 1}}) is a line from (0, 0) to (1, 1).
Mask mask_of(Shape::Linear linear) {
    Mask m;
    m.shape.form = linear;
    return m;
}

// An edit that uses every kind of record, with texts that need each form of
// TOML quoting.
PhotoEdit full_edit() {
    PhotoEdit e;
    // The look is itself several lines of TOML held as one string. Its last line contains both
    // quotes and backslashes, so the text has to survive being quoted a second time.
    e.look = "format = 2\nexposure = 0.5\ndescription = \"say \\\"hi\\\"\"\n";
    // The three single quotes at the end rule out both of TOML's literal string forms, so the
    // double quote and the backslash before them have to be escaped.
    e.look_name = "Warm \"400\" \\ tab\t'''";
    e.framing.quarter_turns = 3;
    e.framing.mirrored = true;
    e.framing.straighten = -2.5f;
    // Values such as 0.1f are held only rounded, so the writer must give enough digits for the
    // reader to arrive at the same float.
    e.framing.crop = {0.1f, 0.2f, 0.9f, 0.75f};
    e.border = {BorderStyle::FilmEdge, 0.125f, 1600, 36};

    Mask linear = mask_of({{0.1f, 0.2f}, {0.9f, 0.8f}});
    // Whole and negative numbers sit beside extremes: 3.4e38f is just below the largest finite
    // float, and 1e-30f would turn into zero if it were written with a fixed handful of decimals.
    linear.settings = {0.5f, -10, 3, 0.25f, -0.5f, 0.5f, 1e-30f, -0.0f, 3.4e38f};
    Mask radial;
    radial.name = "sky";
    radial.invert = true;
    radial.on = false;
    radial.shape.form = Shape::Radial{{0.5f, 0.4f}, {0.3f, 0.2f}, 33.3f, 0.6f};
    Mask brush;
    Stroke paint;
    // A float has 24 bits of precision, so 16777217 (2^24 + 1) cannot be held and the literal
    // becomes 16777216. The value that has to come back is that rounded one.
    paint.points = {{0.1f, 0.1f}, {0.2f, 0.3f}, {16777217.0f, 0}};
    // Copied before the flag and the flow are changed, so both strokes have the same points and
    // differ only in those two fields.
    Stroke erase = paint;
    erase.erase = true;
    erase.flow = 0.25f;
    brush.shape.form = Shape::Brush{{paint, erase}};
    // A brush without strokes must come back as a brush too, so an empty list may not cost the
    // mask its shape.
    Mask empty_brush;
    empty_brush.shape.form = Shape::Brush{};
    e.masks = {linear, radial, brush, empty_brush};

    // The values follow the order kind, at, from, radius, feather, opacity. Here heal has full
    // opacity, while clone has a feather of 0 and an opacity of 0.75.
    Spot heal{Spot::Kind::Heal, {0.5f, 0.5f}, {0.4f, 0.5f}, 0.01f, 0.5f, 1};
    Spot clone{Spot::Kind::Clone, {0.1f, 0.9f}, {0.2f, 0.8f}, 0.02f, 0, 0.75f};
    e.spots = {heal, clone};
    return e;
}

// Three sizes of record go through the same check: all defaults, one with every kind of record,
// and one with a long list.
TEST(PhotoEditText, RoundTripsThroughItsReaderAndTomllib) {
    PhotoEdit many_spots;
    // The coordinates run from 0 to 299/300. Many are fractions that a float holds only rounded,
    // such as a third at i = 100, so a writer that shortens its numbers would fail the comparison
    // here.
    for (int i = 0; i < 300; ++i)
        many_spots.spots.push_back(
            {Spot::Kind::Heal, {i / 300.0f, 0.5f}, {0.5f, i / 300.0f}, 0.01f, 0.5f, 1});
    const PhotoEdit edits[] = {PhotoEdit{}, full_edit(), many_spots};
    for (const PhotoEdit& e : edits) {
        expect_round_trip(e);
    }
}

// The expected text shows which defaults are still written. The look, framing, border and mask
// settings appear in full although unchanged, while the mask's name, invert and on and the empty
// list of spots are left out. Because the whole string is compared, the order of the keys and the
// blank lines are fixed as well.
TEST(PhotoEditText, WritesOnlyWhatDiffersFromTheDefaults) {
    PhotoEdit e;
    e.look_name = "a";
    e.masks.push_back(mask_of({{0, 0}, {1, 1}}));
    const auto text = e.to_toml();
    // Writing can fail, so the result is checked before it is dereferenced; the ASSERT form ends
    // the test at this point.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "look = \"\"\nlook_name = \"a\"\n"
              "\n[framing]\nquarter_turns = 0\nmirrored = false\nstraighten = 0.0\n"
              "\n[framing.crop]\nleft = 0.0\ntop = 0.0\nright = 1.0\nbottom = 1.0\n"
              "\n[border]\nstyle = \"None\"\nsize = 0.05\niso = 400\nframe = 12\n"
              "\n[[masks]]\n"
              "\n[masks.shape]\nkind = \"linear\"\nfrom = [0.0, 0.0]\nto = [1.0, 1.0]\n"
              "\n[masks.settings]\nexposure = 0.0\ntemperature = 0.0\ntint = 0.0\n"
              "contrast = 0.0\nhighlights = 0.0\nshadows = 0.0\nwhites = 0.0\nblacks = 0.0\n"
              "saturation = 0.0\n");
}

using ReadCase = testing_settings::ReadCase<PhotoEdit>;

// The points are whole numbers although the coordinates are floats, so this also needs the reader
// to take an integer for a number. It reads as mask_of({{0, 0}, {1, 1}}).
const char* const LINEAR = "[[masks]]\nshape = { kind = \"linear\", from = [0, 0], to = [1, 1] }\n";

// Each row becomes a test named after its first field through case_name. GoogleTest needs those
// names to be unique and free of spaces and dashes.
class PhotoEditReading : public ::testing::TestWithParam<ReadCase> {};

// A row with an error text passes only if reading fails with a message that begins with that text,
// so a row may give just the opening words. With an empty error the text has to read, and the
// check runs if there is one; kind_after_the_shape_keys has none and asks only for a successful
// read.
TEST_P(PhotoEditReading, ReadsOrFailsAsAWhole) { testing_settings::expect_read(GetParam()); }

// Rows up to date_times_for_framing_and_border must read, and those from unknown_key_in_a_mask on
// must fail. Unknown keys are passed over at the top level and in framing, crop and border, but
// fail the whole read in masks, their settings, shapes, strokes and spots. A bare date follows the
// same split: framing and border stay at their defaults, while a spot fails with an unknown field.
INSTANTIATE_TEST_SUITE_P(
    Files, PhotoEditReading,
    ::testing::Values(
        ReadCase{"empty", "", "", [](const PhotoEdit& e) { EXPECT_EQ(e, PhotoEdit{}); }},
        ReadCase{"only_look", "look = \"exposure = 1\"\n", "",
                 [](const PhotoEdit& e) {
                     // The look stays plain text here and is not read as settings. Comparing whole
                     // records also shows that everything else kept its default.
                     PhotoEdit want;
                     want.look = "exposure = 1";
                     EXPECT_EQ(e, want);
                 }},
        ReadCase{"unknown_keys_in_tolerant_records",
                 "extra = { a = [1, 2] }\n[framing]\nzoom = [[1]]\n[framing.crop]\nleft = 0.5\n"
                 "w = 2\n[border]\nstyle = \"White\"\nglow = \"x\"\n",
                 "",
                 [](const PhotoEdit& e) {
                     // Only left is given in the crop, so right has to come from the default of 1
                     // instead of failing as a missing field.
                     EXPECT_EQ(e.framing.crop.left, 0.5f);
                     EXPECT_EQ(e.framing.crop.right, 1.0f);
                     EXPECT_EQ(e.border.style, BorderStyle::White);
                 }},
        ReadCase{"no_range_checks",
                 "[framing]\nquarter_turns = 7\ncrop = { left = 0.9, right = 0.1 }\n", "",
                 [](const PhotoEdit& e) {
                     // Seven quarter turns and a crop whose left lies beyond its right are kept as
                     // written. Only the type sets a limit: 256 does not fit a u8 and fails in
                     // quarter_turns_too_big.
                     EXPECT_EQ(e.framing.quarter_turns, 7);
                     EXPECT_EQ(e.framing.crop.left, 0.9f);
                 }},
        ReadCase{"mask_with_only_a_shape", LINEAR, "",
                 [](const PhotoEdit& e) {
                     // The size is asserted first because indexing an empty vector on the next
                     // line would be undefined.
                     ASSERT_EQ(e.masks.size(), 1u);
                     EXPECT_EQ(e.masks[0], mask_of({{0, 0}, {1, 1}}));
                     EXPECT_TRUE(e.spots.empty());
                 }},
        ReadCase{"kind_after_the_shape_keys",
                 "[[masks]]\nshape = { to = [1, 1], from = [0, 0], kind = \"linear\" }\n", ""},
        ReadCase{"radial_without_angle",
                 "[[masks]]\nshape = { kind = \"radial\", centre = [0.5, 0.5], radii = [0.2, 0.1],"
                 " feather = 0.3 }\n",
                 "",
                 [](const PhotoEdit& e) {
                     // Both at and std::get throw when the mask is absent or has another kind of
                     // shape, which GoogleTest reports as a failure. The angle may be left out,
                     // but the feather may not, as radial_without_feather shows.
                     EXPECT_EQ(std::get<Shape::Radial>(e.masks.at(0).shape.form).angle, 0.0f);
                 }},
        ReadCase{"shape_as_array", "[[masks]]\nshape = [\"linear\", [0, 0], [1, 1]]\n", "",
                 [](const PhotoEdit& e) {
                     // In the array form the kind comes first and the shape's fields follow in
                     // order. Lengths are counted without the kind, so the four elements in
                     // shape_array_too_long are reported as length 3.
                     EXPECT_EQ(e.masks.at(0), mask_of({{0, 0}, {1, 1}}));
                 }},
        ReadCase{"spot_defaults",
                 "[[spots]]\nat = [0.5, 0.5]\nfrom = [0.1, 0.2, 9]\nradius = 0.1\n"
                 "feather = 0\n",
                 "",
                 [](const PhotoEdit& e) {
                     // The third number of from, 9, is dropped, whereas a stroke point of three
                     // numbers fails and so does a spot point of one. The missing kind and opacity
                     // become Heal and 1.
                     const Spot want{Spot::Kind::Heal, {0.5f, 0.5f}, {0.1f, 0.2f}, 0.1f, 0, 1};
                     EXPECT_EQ(e.spots.at(0), want);
                 }},
        ReadCase{"integer_for_a_number", "[border]\nsize = 1\n", "",
                 [](const PhotoEdit& e) { EXPECT_EQ(e.border.size, 1.0f); }},
        ReadCase{"style_as_a_table", "[border]\nstyle = { White = {} }\n", "",
                 [](const PhotoEdit& e) { EXPECT_EQ(e.border.style, BorderStyle::White); }},
        ReadCase{"style_film_edge", "[border]\nstyle = \"FilmEdge\"\n", "",
                 [](const PhotoEdit& e) { EXPECT_EQ(e.border.style, BorderStyle::FilmEdge); }},
        ReadCase{"date_times_for_framing_and_border",
                 "framing = 1979-05-27\nborder = 1979-05-27T07:32:00Z\n", "",
                 [](const PhotoEdit& e) { EXPECT_EQ(e, PhotoEdit{}); }},
        ReadCase{"unknown_key_in_a_mask",
                 "[[masks]]\nshape = [\"linear\", [0, 0], [1, 1]]\nx = 1\n",
                 "unknown field `x`, expected one of `name`, `shape`, `invert`, `on`, `settings`"},
        ReadCase{"unknown_key_in_mask_settings",
                 "[[masks]]\nshape = [\"linear\", [0, 0], [1, 1]]\nsettings = { vibrance = 1 }\n",
                 "unknown field `vibrance`, expected one of `exposure`, `temperature`, `tint`, "
                 "`contrast`, `highlights`, `shadows`, `whites`, `blacks`, `saturation`"},
        ReadCase{"key_of_another_kind",
                 "[[masks]]\nshape = { kind = \"linear\", from = [0, 0], to = [1, 1], "
                 "centre = [0, 0] }\n",
                 "unknown field `centre`, expected `from` or `to`"},
        ReadCase{"unknown_key_in_a_stroke",
                 "[[masks]]\n[masks.shape]\nkind = \"brush\"\n[[masks.shape.strokes]]\n"
                 "points = []\nsize = 1\nfeather = 1\nflow = 1\npressure = 1\n",
                 "unknown field `pressure`, expected one of `points`, `size`, `feather`, `flow`, "
                 "`erase`"},
        ReadCase{"unknown_key_in_a_spot",
                 "look = \"kept?\"\n[[spots]]\nat = [0, 0]\nfrom = [0, 0]\nradius = 1\n"
                 "feather = 1\nx = 1\n",
                 "unknown field `x`, expected one of `kind`, `at`, `from`, `radius`, `feather`, "
                 "`opacity`"},
        ReadCase{"date_time_for_a_spot", "spots = [1979-05-27]\n", "unknown field `"},
        ReadCase{"mask_without_shape", "[[masks]]\nname = \"a\"\n", "missing field `shape`"},
        ReadCase{"radial_without_feather",
                 "[[masks]]\nshape = { kind = \"radial\", centre = [0, 0], radii = [1, 1] }\n",
                 "missing field `feather`"},
        ReadCase{"shape_without_kind", "[[masks]]\nshape = { from = [0, 0], to = [1, 1] }\n",
                 "missing field `kind`"},
        ReadCase{"shape_kind_in_capitals",
                 "[[masks]]\nshape = { kind = \"Linear\", from = [0, 0], to = [1, 1] }\n",
                 "unknown variant `Linear`, expected one of `linear`, `radial`, `brush`"},
        ReadCase{"shape_kind_not_a_text", "[[masks]]\nshape = { kind = 1 }\n",
                 "invalid type: integer `1`, expected variant identifier"},
        ReadCase{"shape_not_a_table", "[[masks]]\nshape = 1\n",
                 "invalid type: integer `1`, expected internally tagged enum Shape"},
        ReadCase{"shape_array_too_long",
                 "[[masks]]\nshape = [\"linear\", [0, 0], [1, 1], [2, 2]]\n",
                 "invalid length 3, expected 2 elements in sequence"},
        ReadCase{"stroke_point_of_three",
                 "[[masks]]\n[masks.shape]\nkind = \"brush\"\n[[masks.shape.strokes]]\n"
                 "points = [[0, 0, 0]]\nsize = 1\nfeather = 1\nflow = 1\n",
                 "invalid length 3, expected 2 elements in sequence"},
        ReadCase{"spot_point_of_one",
                 "[[spots]]\nat = [0.5]\nfrom = [0, 0]\nradius = 1\nfeather = 1\n",
                 "invalid length 1, expected an array of length 2"},
        ReadCase{"spot_without_radius", "[[spots]]\nat = [0, 0]\nfrom = [0, 0]\nfeather = 1\n",
                 "missing field `radius`"},
        ReadCase{"mask_array_short_of_shape", "masks = [[\"a\"]]\n",
                 "invalid length 1, expected struct Mask with 5 elements"},
        ReadCase{"masks_not_a_list", "masks = \"x\"\n",
                 "invalid type: string \"x\", expected a sequence"},
        ReadCase{"style_in_lower_case", "[border]\nstyle = \"white\"\n",
                 "unknown variant `white`, expected one of `None`, `White`, `Black`, `Instant`, "
                 "`FilmEdge`"},
        ReadCase{"style_with_underscore", "[border]\nstyle = \"Film_Edge\"\n", "unknown variant"},
        ReadCase{"style_empty_table", "[border]\nstyle = {}\n",
                 "wanted exactly 1 element, found 0 elements"},
        ReadCase{"style_a_number", "[border]\nstyle = 1\n", "wanted string or table"},
        ReadCase{"float_for_a_whole_number", "[border]\niso = 400.0\n",
                 "invalid type: floating point `400.0`, expected u32"},
        ReadCase{"quarter_turns_too_big", "[framing]\nquarter_turns = 256\n",
                 "invalid value: integer `256`, expected u8"},
        ReadCase{"boolean_as_a_number", "[framing]\nmirrored = 1\n",
                 "invalid type: integer `1`, expected a boolean"},
        ReadCase{"repeated_key", "look = \"a\"\nlook = \"b\"\n", "duplicate key"}),
    testing_settings::case_name<PhotoEdit>);

class PhotoEditFile : public SettingsFolder {};

TEST_F(PhotoEditFile, SavedPerPhotoPathAndLoadedBack) {
    // The photo is not created on disk: saving and loading its edit need only the path.
    const fs::path photo = "/photos/roll 1/frame 07.jpg";
    // Before any save the result is empty and not a default edit, so callers can tell an untouched
    // photo from one with an edit.
    EXPECT_FALSE(PhotoEdit::load(photo, dir_));
    // The file's name comes from the key of the photo's path, so whatever changes path_key also
    // changes where edits are looked for.
    EXPECT_EQ(photo_edit::edit_path(photo, dir_),
              dir_ / "edits" / (settings::path_key(photo) + ".toml"));

    const PhotoEdit e = full_edit();
    ASSERT_TRUE(e.save(photo, dir_));
    EXPECT_EQ(PhotoEdit::load(photo, dir_), e);
    // Another spelling of the same path is the same photo to the edit files.
    EXPECT_EQ(PhotoEdit::load("/photos/roll 1//frame 07.jpg", dir_), e);
}

TEST_F(PhotoEditFile, AnEditUnderAnOlderSpellingIsReadAndRemovedWithTheOthers) {
    // The doubled slash is hashed as written for old_file, while edit_path uses the key of the
    // normal path. The two file names therefore differ, and only the older one exists at first.
    const fs::path spelled = "/photos//a.jpg";
    const fs::path old_file =
        dir_ / "edits" / (fmt::format("{:016x}", settings::fnv1a("/photos//a.jpg")) + ".toml");
    PhotoEdit e = full_edit();
    write(old_file, *e.to_toml());
    // With no file under the normal key, the lookup falls back to the hash of the path as it was
    // spelled.
    EXPECT_EQ(photo_edit::edit_to_read(spelled, dir_), old_file);
    EXPECT_EQ(PhotoEdit::load(spelled, dir_), e);
    // Saving writes the normal key's file, which is read from then on.
    e.look_name = "newer";
    ASSERT_TRUE(e.save(spelled, dir_));
    // Both spellings now give the newer name, although the older file was written with the
    // previous one: the normal key's file comes first.
    EXPECT_EQ(PhotoEdit::load("/photos/a.jpg", dir_), e);
    EXPECT_EQ(PhotoEdit::load(spelled, dir_), e);
    // Removal has to take both files. If the older one stayed, the next load by that spelling
    // would fall back to it and bring back an edit the user had removed.
    photo_edit::remove_edit(spelled, dir_);
    EXPECT_FALSE(fs::exists(old_file));
    EXPECT_FALSE(fs::exists(photo_edit::edit_path("/photos/a.jpg", dir_)));
}

TEST_F(PhotoEditFile, PhotosWhoseNamesAreNotUtf8KeepEditsOfTheirOwn) {
    // The bytes E9 and E8 are not valid UTF-8 here, while EF BF BD is the replacement character.
    // Converted to text with replacement, all three names become the same, so a key made from that
    // text could not tell them apart.
    const fs::path e_acute = "/photos/caf\xE9.jpg", e_grave = "/photos/caf\xE8.jpg",
                   replaced = "/photos/caf\xEF\xBF\xBD.jpg";
    // An edit written under the key of the replaced text reads as before.
    PhotoEdit old = full_edit();
    old.look_name = "older";
    write(photo_edit::edit_path(replaced, dir_), *old.to_toml());
    // The photo has no file under its own key yet, so the one under the replaced text's key is
    // read. None of these photos is created on disk, unlike in the next test.
    EXPECT_EQ(PhotoEdit::load(e_acute, dir_), old);

    PhotoEdit a = full_edit(), b = full_edit();
    a.look_name = "acute";
    b.look_name = "grave";
    ASSERT_TRUE(a.save(e_acute, dir_));
    ASSERT_TRUE(b.save(e_grave, dir_));
    EXPECT_EQ(PhotoEdit::load(e_acute, dir_), a);
    EXPECT_EQ(PhotoEdit::load(e_grave, dir_), b);
    // The two saves went to files of their own and left the shared older file as it was.
    EXPECT_EQ(PhotoEdit::load(replaced, dir_), old);
}

// A Latin-1 name and the name spelled with the replacement character, side
// by side: the Latin-1 photo's older key (its replaced text) is the other
// photo's own key. Neither reads the other's edit, and removing either
// leaves the other's file.
TEST_F(PhotoEditFile, APhotoWhoseNameIsNotUtf8NeverTakesTheEditOfItsReplacedTwin) {
    const fs::path latin = root_ / "photos" / "caf\xE9.jpg",
                   replaced = root_ / "photos" / "caf\xEF\xBF\xBD.jpg";
    // Both photos are put on disk, so the file under the replaced name's key has an existing owner
    // and is no longer just an older key of the Latin-1 photo.
    write(latin, "photo");
    write(replaced, "photo");
    PhotoEdit theirs = full_edit();
    theirs.look_name = "the replaced name's";
    ASSERT_TRUE(theirs.save(replaced, dir_));
    EXPECT_FALSE(PhotoEdit::load(latin, dir_));
    // The Latin-1 photo has no edit at this point, so removing it must find nothing to delete,
    // even though its older key names the other photo's file.
    photo_edit::remove_edit(latin, dir_);
    EXPECT_EQ(PhotoEdit::load(replaced, dir_), theirs);

    PhotoEdit own = full_edit();
    own.look_name = "the Latin-1 name's";
    ASSERT_TRUE(own.save(latin, dir_));
    EXPECT_EQ(PhotoEdit::load(latin, dir_), own);
    EXPECT_EQ(PhotoEdit::load(replaced, dir_), theirs);
    photo_edit::remove_edit(latin, dir_);
    EXPECT_FALSE(PhotoEdit::load(latin, dir_));
    EXPECT_EQ(PhotoEdit::load(replaced, dir_), theirs);

    // The edit is saved again so that removal can be tried from the other side.
    ASSERT_TRUE(own.save(latin, dir_));
    photo_edit::remove_edit(replaced, dir_);
    EXPECT_FALSE(PhotoEdit::load(replaced, dir_));
    EXPECT_EQ(PhotoEdit::load(latin, dir_), own);
}

TEST_F(PhotoEditFile, AFileThatDoesNotReadIsKeptAsideByTheNextSave) {
    const fs::path photo = "/photos/a.jpg";
    const fs::path file = photo_edit::edit_path(photo, dir_);
    // One unknown key inside a spot, as a newer version might write.
    const std::string newer =
        "look = \"exposure = 2\"\n[[spots]]\nat = [0, 0]\nfrom = [0, 0]\nradius = 1\n"
        "feather = 1\nshape = \"round\"\n";
    // The text is valid TOML, and only the key shape inside the spot is unknown. Spots reject
    // unknown keys, so the whole file fails and its look is not returned on its own.
    write(file, newer);
    EXPECT_FALSE(PhotoEdit::load(photo, dir_));
    EXPECT_EQ(read(file), newer);  // loading changes nothing

    PhotoEdit e;
    e.look_name = "now";
    ASSERT_TRUE(e.save(photo, dir_));
    EXPECT_EQ(PhotoEdit::load(photo, dir_), e);
    // The old bytes were moved or copied to the first numbered name before the save replaced the
    // file, so what a newer version wrote is not lost.
    EXPECT_EQ(read(settings::unreadable_copy(file, 1)), newer);

    // A file that reads is simply replaced.
    e.look_name = "later";
    ASSERT_TRUE(e.save(photo, dir_));
    // A second copy would have taken number 2, so its absence shows that files which read are not
    // set aside.
    EXPECT_FALSE(fs::exists(settings::unreadable_copy(file, 2)));
}

}  // namespace
}  // namespace orvan
