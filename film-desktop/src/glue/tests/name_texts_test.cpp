// The text helpers behind file names, display names, dialog filters and
// the plain-text lists.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "glue/names.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

TEST(Slugs, CharactersAndWords) {
    // The output starts as "x", so each case also shows that slug_chars appends to what is there
    // instead of replacing it.
    const auto chars = [](std::string_view s) {
        std::string out = "x";
        names::slug_chars(s, out);
        return out;
    };
    // The space and the '#' before the 2 each give their own '_', and the one made from '!' stays
    // at the end.
    EXPECT_EQ(chars("My Look #2!"), "xmy_look__2_");
    // Ñ and ú take two bytes each in UTF-8 yet become a single '_', so the count follows
    // characters, not bytes.
    EXPECT_EQ(chars("Ñandú"), "x_and_");
    EXPECT_EQ(chars("Café noir"), "xcaf__noir");
    EXPECT_EQ(chars(""), "x");

    EXPECT_EQ(names::slug_words("  Warm --  Sepia 2 "),
              (std::vector<std::string>{"warm", "sepia", "2"}));
    EXPECT_TRUE(names::slug_words("---").empty());
    // Unlike slug_chars, slug_words keeps accented letters and lowers them too.
    EXPECT_EQ(names::slug_words("Été"), (std::vector<std::string>{"été"}));

    EXPECT_EQ(names::look_file_slug("Warm & Grainy 2"), "warm_grainy_2");
    EXPECT_EQ(names::look_file_slug("Ümlaut Look"), "ümlaut_look");
    EXPECT_EQ(names::look_file_slug("- - -"), "lightroom_preset");
    EXPECT_EQ(names::look_file_slug(""), "lightroom_preset");
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A long look name gives a stem that leaves room in a file name (255 bytes)
// for ".toml" and a "_NN" of a free name, cut between characters; a word
// separator left at the cut goes with it.
TEST(Slugs, LongNamesAreCutToFitAFileName) {
    // The limit is 255 − 5 for ".toml" − 3 for "_NN" = 247 bytes. Three-byte characters stop at 82
    // (246 bytes), since an 83rd would reach 249; two-byte ones stop at 123 (246 bytes). In the
    // last row the slug is 246 letters and "_cd"; the cut at 247 leaves the '_' at the end, which
    // is dropped as well.
    const struct {
        std::string name;
        std::string slug;
    } cases[] = {
        {std::string(247, 'a'), std::string(247, 'a')},
        {std::string(250, 'A'), std::string(247, 'a')},
        {repeated("\u6f22", 90), repeated("\u6f22", 82)},    // three bytes each
        {repeated("\u00e9", 200), repeated("\u00e9", 123)},  // two bytes each
        {std::string(246, 'b') + " cd", std::string(246, 'b')},
    };
    for (const auto& c : cases) {
        const std::string slug = names::look_file_slug(c.name);
        EXPECT_EQ(slug, c.slug) << c.name.size();
        EXPECT_LE(slug.size() + std::string_view("_99.toml").size(), 255u);
    }
}

TEST(DisplayNames, WordsOfStemsAndFiles) {
    // Leading, trailing and doubled separators all make empty pieces, none of which may turn into
    // a word.
    EXPECT_EQ(names::display_name_words("__warm__gold_", U'_', U' '),
              (std::vector<std::string>{"Warm", "Gold"}));
    EXPECT_EQ(names::display_name_words("bw_ND_lut", U'_', U' '),
              (std::vector<std::string>{"BW", "ND", "LUT"}));
    EXPECT_TRUE(names::display_name_words("", U'_', U' ').empty());
    // Only the first character is raised; the capital O after it stays as written.
    EXPECT_EQ(names::display_name_words("mOody HDR", U'_', U' '),
              (std::vector<std::string>{"MOody", "HDR"}));
    // Upper-casing in full can lengthen a word: ß becomes the two letters SS.
    EXPECT_EQ(names::display_name_words("ßig_été", U'_', U' '),
              (std::vector<std::string>{"SSig", "Été"}));

    EXPECT_EQ(names::display_name("/looks/warm_sepia.toml"), "Warm Sepia");
    EXPECT_EQ(names::display_name("bw_ND_lut.cube"), "BW ND LUT");
    EXPECT_EQ(names::display_name("film_bw_nd"), "Film BW ND");
    // A path that ends in a slash has an empty file name in std::filesystem, hence no stem to
    // show.
    EXPECT_EQ(names::display_name("/looks/"), "");
    EXPECT_EQ(names::display_name(""), "");
}

TEST(DisplayNames, ShortenedWithAnEllipsis) {
    // The first five characters are "Warm " with its space; the space goes before the ellipsis is
    // added, so the result is shorter than the limit of 6.
    EXPECT_EQ(names::shorten_with_ellipsis("Warm Sepia", 6), "Warm…");
    EXPECT_EQ(names::shorten_with_ellipsis("Warm Sepia", 10), "Warm Sepia");
    EXPECT_EQ(names::shorten_with_ellipsis("Warm Sepia", 1), "…");
    // A text that doesn't fit still gives the ellipsis, even for a limit of 0, whereas the empty
    // text below fits in 0 and stays empty.
    EXPECT_EQ(names::shorten_with_ellipsis("Warm Sepia", 0), "…");
    EXPECT_EQ(names::shorten_with_ellipsis("Été à Nîmes", 4), "Été…");  // characters, not bytes
    EXPECT_EQ(names::shorten_with_ellipsis("", 0), "");
}

TEST(Extensions, BothCasesInOrder) {
    const std::string_view exts[] = {"jpg", "Tif", "cube"};
    // Each extension's two spellings stay side by side, and the mixed-case "Tif" itself is not
    // among them.
    EXPECT_EQ(names::lowercase_extensions(exts),
              (std::vector<std::string>{"jpg", "JPG", "tif", "TIF", "cube", "CUBE"}));
    EXPECT_TRUE(names::lowercase_extensions({}).empty());
}

TEST(ListLines, RecentSkipsWhatIsGoneRollsKeepEveryLine) {
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("orvan-lines-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Each unnamed stream is closed at the end of its statement, so both files are on disk before
    // the list is read.
    std::ofstream(dir / "a.jpg") << "x";
    std::ofstream(dir / "b.jpg") << "x";
    const std::string a = (dir / "a.jpg").string(), b = (dir / "b.jpg").string();
    // An empty line and a missing file sit between the two real ones, so the reader has to skip
    // twice in a row rather than stop.
    const std::string text = a + "\r\n\r\n" + (dir / "gone.jpg").string() + "\r\n" + b + "\r\n";

    std::vector<std::string> recent;
    // Lines only views the text, so the string has to outlive the loop.
    names::Lines lines{text};
    while (auto p = names::recent_lines_next(lines)) recent.push_back(p->string());
    EXPECT_EQ(recent, (std::vector<std::string>{a, b}));

    std::vector<std::string> rolls;
    // The spaces around "two", the empty line and a last line without "\n" must all come through;
    // only the "\r" is dropped.
    names::Lines all{"one\r\n two \n\nlast"};
    while (auto p = names::roll_lines_next(all)) rolls.push_back(p->string());
    EXPECT_EQ(rolls, (std::vector<std::string>{"one", " two ", "", "last"}));
    fs::remove_all(dir);
}

TEST(SmallTexts, AgesSourcesAndFonts) {
    // The ages sit on both sides of each change of wording, such as 3599 and 3600 seconds.
    const struct {
        std::uint64_t seconds;
        const char* text;
    } ages[] = {{0, "just now"},      {59, "just now"},      {60, "1 min ago"},
                {3599, "59 min ago"}, {3600, "1 h ago"},     {86399, "23 h ago"},
                {86400, "yesterday"}, {172799, "yesterday"}, {172800, "2 days ago"}};
    for (const auto& a : ages) {
        EXPECT_EQ(names::time_ago(a.seconds), a.text) << a.seconds;
        EXPECT_EQ(names::time_ago(1'000'000, 1'000'000 + a.seconds), a.text) << a.seconds;
    }
    // A plain unsigned subtraction would wrap round to a huge age here, so a later `then` needs
    // its own handling.
    EXPECT_EQ(names::time_ago(1'000'100, 1'000'000), "just now");  // in the future
    EXPECT_EQ(names::time_ago(UINT64_MAX, 0), "just now");
    EXPECT_EQ(names::time_ago(0, 3 * 86400), "3 days ago");

    // The names follow the order of the chosen indexes, 2, 0, 1, and "/r/" keeps its place as an
    // empty text.
    const std::vector<fs::path> frames = {"/r/a.jpg", "/r/", "/r/c.tif"};
    const std::size_t chosen[] = {2, 0, 1};
    EXPECT_EQ(names::merge_source_names(frames, chosen),
              (std::vector<std::string>{"c.tif", "a.jpg", ""}));

    const std::vector<std::string> families = {"Inter", "DejaVu"};
    EXPECT_EQ(names::font_family_names(std::string("Space"), families),
              (std::vector<std::string>{"Space", "Inter", "DejaVu"}));
    EXPECT_EQ(names::font_family_names(std::nullopt, families), families);
    // The byte 0xFF never occurs in valid UTF-8; it comes back as the three bytes that encode
    // U+FFFD.
    EXPECT_EQ(names::paths_to_strings(std::vector<fs::path>{"a/b", std::string("x\xff")}),
              (std::vector<std::string>{"a/b", "x\xEF\xBF\xBD"}));
}

}  // namespace
}  // namespace orvan
