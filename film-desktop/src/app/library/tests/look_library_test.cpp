// The look library: entries made from look files (category and film
// label), the search, category and star tests, the groups and chips, the
// thumbnails three a frame, and the star that is no row.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/library/entries.h"
#include "app/library/panel.h"
#include "app/tests/app_fixture.h"
#include "film/stock_file.h"
#include "persist/folders.h"

namespace orvan::testing_app {
namespace {

using library::LibraryEntry;

// The tests write looks as files in the scratch folder and read them back through
// look_entry_from_file, so parsing is part of what they check. Search and grouping answer with
// indexes into the entries, which names_of turns back into readable names.
class LibraryTest : public AppTest {
  protected:
    // The stock file is in place before a test body runs. Looks refer to it by file name without
    // the extension, "mine_400", while its display name, "Mine 400 (test roll)", is what must come
    // out as the film label.
    void SetUp() override {
        AppTest::SetUp();
        FilmStock s = FilmStock::built_in_slide();
        s.name = "Mine 400 (test roll)";
        s.iso = 400;
        write(config_root() / "Orvan" / "stocks" / "mine_400.toml", stock::to_toml(s));
    }
    // The format line is put in front of each body, so a case states only the keys it is about.
    // The file name matters too: it gives the look's shown name and, after "preset:", the id used
    // for stars.
    fs::path look(const std::string& name, const std::string& body) {
        const fs::path p = scratch_ / "presets" / name;
        write(p, "format = 2\n" + body);
        return p;
    }
    // A file that gives no entry is left out without a word, which moves later entries to lower
    // indexes. Tests that rely on positions need all their files to parse.
    std::vector<LibraryEntry> entries_of(const std::vector<fs::path>& files) {
        std::vector<LibraryEntry> out;
        for (const auto& f : files)
            if (auto e = library::look_entry_from_file(f)) out.push_back(std::move(*e));
        return out;
    }
    // Keeps the order of the indexes, so comparing the names checks the order of a result as well
    // as its members.
    std::vector<std::string> names_of(const std::vector<LibraryEntry>& entries,
                                      const std::vector<std::size_t>& indexes) {
        std::vector<std::string> out;
        for (std::size_t i : indexes) out.push_back(entries[i].name);
        return out;
    }
};

// The contrast ratio of two colours as the web's accessibility rules
// reckon it (relative luminance of the sRGB values).
double contrast(ImU32 a, ImU32 b) {
    // Red is read from the lowest byte, then green, then blue, as ImGui packs its colours by
    // default; the alpha byte plays no part.
    const auto luminance = [](ImU32 c) {
        const auto lin = [](unsigned v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c & 0xff) + 0.7152 * lin((c >> 8) & 0xff) +
               0.0722 * lin((c >> 16) & 0xff);
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. White on black gives (1 + 0.05) / (0 + 0.05) = 21; the 0.05 also keeps black
    // from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(LookRows, TheCurrentRowsFilmLineReadsOnTheAccent) {
    // Runs over the whole key list, so a theme added there has to meet the same limits.
    for (std::uint8_t t = 0; t < theme::KEYS.size(); ++t) {
        const theme::Palette& p = theme::palette(t);
        const library::LookRowText current = library::look_row_text(p, true);
        // The theme's text colour: plainly more legible there than the weak
        // text colour of the other rows' film lines.
        EXPECT_GE(contrast(current.film, p.accent.u32()), 2.0) << theme::KEYS[t];
        // A relative limit on top of the fixed one: if the weak text had a contrast of 2.0 on a
        // theme's accent, the current row's film line would need more than 2.6.
        EXPECT_GT(contrast(current.film, p.accent.u32()),
                  1.3 * contrast(p.weak_text.u32(), p.accent.u32()))
            << theme::KEYS[t];
        EXPECT_GE(contrast(current.name, p.accent.u32()), 3.0) << theme::KEYS[t];
        const library::LookRowText other = library::look_row_text(p, false);
        // Rows that are not current are measured against the panel colour, not the accent.
        EXPECT_GE(contrast(other.film, p.panel.u32()), 3.0) << theme::KEYS[t];
    }
}

TEST_F(LibraryTest, EachLookFileGivesItsCategoryAndFilmLabel) {
    // Together the cases fix which label wins. The Lightroom group comes before everything, even a
    // film that is off; film off comes before any stock or description; a stock file's own name
    // beats the description, which replaces only the built-in stock's name. A group outside the
    // known names, or in other capitals such as "colour negative", falls to "Other".
    const struct {
        std::string file, body, category, film_label;
    } cases[] = {
        {"lr.toml", "group = \"From Lightroom\"\nstock = \"mine_400\"\n", "From Lightroom",
         "Lightroom preset"},
        {"lower.toml", "group = \"colour negative\"\nstock = \"mine_400\"\n", "Other",
         "Mine 400 (test roll)"},
        {"odd_group.toml", "group = \"Portraits\"\n", "Other", "Your film"},
        {"no_stock.toml", "group = \"Slide\"\n", "Slide", "Your film"},
        {"missing.toml", "group = \"Cinema\"\nstock = \"no_such_stock\"\n", "Cinema", "Your film"},
        {"built_in_said.toml", "description = \"Clean and bright\"\nstock = \"builtin\"\n", "Other",
         "Clean and bright"},
        {"built_in.toml", "stock = \"builtin\"\n", "Other", "Built-in slide"},
        {"own_stock.toml",
         "description = \"Says something\"\ngroup = \"Black & white\"\nstock = \"mine_400\"\n",
         "Black & white", "Mine 400 (test roll)"},
        // With the film off the look develops with no stock: it says so as
        // the top bar does once it is applied, whatever stock it names.
        {"film_off.toml", "stock = \"builtin\"\nfilm_amount = 0.0\n", "Other", "no film"},
        {"film_off_said.toml",
         "description = \"Clean and bright\"\nstock = \"mine_400\"\nfilm_amount = 0.0\n", "Other",
         "no film"},
        {"film_off_lr.toml", "group = \"From Lightroom\"\nfilm_amount = 0.0\n", "From Lightroom",
         "Lightroom preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Film on unless the case says otherwise.
        const std::string body =
            c.body.find("film_amount") == std::string::npos ? c.body + "film_amount = 1.0\n" : c.body;
        const auto e = library::look_entry_from_file(look(c.file, body));
        // The lines below dereference the entry, so a missing one has to end the test here.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->category, c.category);
        EXPECT_EQ(e->film_label, c.film_label);
    }
    // The body is empty but for the format line, so the name can come only from the file name:
    // underscores become spaces, words get a capital, and "bw" is written "BW".
    const auto named = library::look_entry_from_file(look("warm_bw_look.toml", ""));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "Warm BW Look");
    // A file that does not read as a look gives no entry.
    EXPECT_FALSE(library::look_entry_from_file(look("broken.toml", "[[[ nope")));
    // A path without a file has to give an empty result as well, not an exception.
    EXPECT_FALSE(library::look_entry_from_file(scratch_ / "presets" / "gone.toml"));
}

TEST_F(LibraryTest, SearchWordsCategoriesAndStars) {
    // Each look carries its searchable word in a different place: Soft in the description, Grain
    // in the film label, Plain in the category. Grain turns the film on because its label must be
    // the stock's name for "test roll" to find it.
    const auto entries = entries_of({
        look("soft.toml", "description = \"Moody and Warm\"\ngroup = \"Colour negative\"\n"),
        look("grain.toml",
             "group = \"Black & white\"\nstock = \"mine_400\"\nfilm_amount = 1.0\n"),
        look("plain.toml", "group = \"Slide\"\n"),
    });
    ASSERT_EQ(entries.size(), 3u);
    const std::vector<std::string> none, soft = {"preset:soft.toml"}, bare = {"preset:soft"};
    // The first of these stays empty, which means no category filter. "Starred" is passed like a
    // category, but it selects by the favourites and not by a look's group.
    const std::optional<std::string> all, starred = "Starred", bw = "Black & white";
    auto found = [&](const std::vector<std::string>& favs, const std::optional<std::string>& cat,
                     std::string_view typed) {
        return names_of(entries, library::looks_matching_search(entries, favs, cat,
                                                                library::search_query(typed)));
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(found(none, all, ""), (V{"Soft", "Grain", "Plain"}));
    EXPECT_EQ(found(none, starred, ""), V{});
    EXPECT_EQ(found(soft, starred, ""), V{"Soft"});
    EXPECT_EQ(found(bare, starred, ""), V{});  // the id keeps the extension
    EXPECT_EQ(found(none, bw, ""), V{"Grain"});
    // Spaces around, capitals: the same as the plain word; the description,
    // category and film label are searched too.
    EXPECT_EQ(found(none, all, "  WARM "), found(none, all, "warm"));
    // The description says "Warm" with a capital, so the entry's text has to be compared without
    // regard to case, not just the typed words.
    EXPECT_EQ(found(none, all, "warm"), V{"Soft"});
    // The space inside the query is kept and matched as part of one phrase.
    EXPECT_EQ(found(none, all, "test roll"), V{"Grain"});
    EXPECT_EQ(found(none, all, "slide"), V{"Plain"});
    // Spaces within the text count: "Colour negative" is not found without its space.
    EXPECT_EQ(found(none, all, "colournegative"), V{});
    // Category and words must both hold. Soft has the word but is not in "Black & white", so
    // nothing is left.
    EXPECT_EQ(found(none, bw, "warm"), V{});
    // Lower case has to reach beyond ASCII, and a tab is trimmed like a space.
    EXPECT_EQ(library::search_query("  ÉTÉ\t"), "été");
}

TEST_F(LibraryTest, EveryWordTheSearchBoxSuggestsFindsABuiltInLook) {
    std::vector<fs::path> files;
    // Reads the presets from the built-in folder instead of made-up ones, so rewording those looks
    // can fail this test.
    for (const auto& f : fs::directory_iterator(folders::entry("presets").builtin))
        files.push_back(f.path());
    const auto entries = entries_of(files);
    // Stops here when no preset could be read; otherwise each example word would fail with a
    // misleading message.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(library::search_hint(), "Try “warm”, “grainy”, “soft”");
    for (const std::string_view word : library::SEARCH_EXAMPLES)
        EXPECT_FALSE(
            library::looks_matching_search(entries, {}, std::nullopt, library::search_query(word))
                .empty())
            << word;
}

TEST_F(LibraryTest, AStarMovesALookToStarredAndTheChipsFollow) {
    // The last group, "mystery", is not a known category, so D has to land in "Other".
    const auto entries = entries_of({
        look("a.toml", "group = \"Slide\"\n"),
        look("b.toml", "group = \"Slide\"\n"),
        look("c.toml", "group = \"Cinema\"\n"),
        look("d.toml", "group = \"mystery\"\n"),
    });
    // Every entry counts as matching, which leaves the grouping alone to decide the result.
    const std::vector<std::size_t> all = {0, 1, 2, 3};
    auto titles = [&](const std::vector<std::string>& favs) {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (const auto& g : library::look_groups(entries, favs, all))
            out.emplace_back(g.title, names_of(entries, g.entries));
        return out;
    };
    using G = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(titles({}), (G{{"Slide", {"A", "B"}}, {"Cinema", {"C"}}, {"Other", {"D"}}}));
    // A starred look moves: B is listed under "Starred" and no longer under "Slide".
    EXPECT_EQ(titles({"preset:b.toml"}),
              (G{{"Starred", {"B"}}, {"Slide", {"A"}}, {"Cinema", {"C"}}, {"Other", {"D"}}}));
    // C was the only Cinema look, so with C starred the Cinema group is empty and its title goes
    // too.
    EXPECT_EQ(titles({"preset:c.toml"}),
              (G{{"Starred", {"C"}}, {"Slide", {"A", "B"}}, {"Other", {"D"}}}));
    using V = std::vector<std::string>;
    EXPECT_EQ(library::chip_names(entries, std::vector<std::string>{}),
              (V{"Slide", "Cinema", "Other"}));
    // Unlike the groups, the chips keep "Cinema" although its only look is starred, so that
    // category can still be chosen.
    EXPECT_EQ(library::chip_names(entries, std::vector<std::string>{"preset:c.toml"}),
              (V{"Starred", "Slide", "Cinema", "Other"}));
    EXPECT_EQ(library::chip_label("Starred"), "★");
    EXPECT_EQ(library::chip_label("Starting points"), "Basics");
    // The frame page's order: starred first, the rest as listed.
    EXPECT_EQ(
        library::starred_first(entries, std::vector<std::string>{"preset:c.toml", "preset:a.toml"}),
        (std::vector<std::size_t>{0, 2, 1, 3}));
    // The part in brackets is dropped together with the space before it; a label without brackets
    // stays whole.
    EXPECT_EQ(library::short_film_label("Mine 400 (test roll)"), "Mine 400");
    EXPECT_EQ(library::short_film_label("Your film"), "Your film");
}

// Ten presets and a photo: three thumbnails a frame whatever the search,
// chip or stars narrow the list to, all ten after four frames; a new crop
// renders them again; nothing without a photo.
TEST_F(LibraryTest, ThumbnailsFollowThreeAFrame) {
    App& app = make();
    // Cleared first so that the counts below depend on these ten looks alone.
    app.presets.clear();
    for (int i = 0; i < 10; ++i)
        app.presets.push_back(
            look(fmt::format("look_{}.toml", i), fmt::format("exposure_ev = {}.0\n", i % 3)));
    frame();
    EXPECT_EQ(app.library_entries.size(), 10u);
    EXPECT_TRUE(app.look_thumbs.empty());  // no photo open
    // Star, chip and search together leave one look in the list, yet the counts below must still
    // reach ten: thumbnails are made from all entries, not from the visible rows.
    app.favourites = {"preset:look_4.toml"};
    app.library_category = "Starred";
    app.library_search = "Look 4";
    take_in(app, scratch_ / "photo.png", 256, 170);
    // With ten entries and three a frame, the fourth frame has just one left to render.
    for (std::size_t want : {3u, 6u, 9u, 10u}) {
        frame();
        EXPECT_EQ(app.look_thumbs.size(), want);
    }
    const auto t = app.look_thumbs.at(app.presets[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name(), "look_thumb_Look 0");
    EXPECT_EQ(t->width(), 128u);
    // The 256 by 170 photo is scaled until its longer side is 128, a factor of one half, so the
    // height is 85.
    EXPECT_EQ(t->height(), 85u);
    app.framing.crop = CropRect{0.1f, 0.0f, 1.0f, 1.0f};
    frame();
    // The ten old thumbnails go and the first three new ones are rendered within the same frame,
    // hence three and not zero.
    EXPECT_EQ(app.look_thumbs.size(), 3u);
    // A new list of presets builds the entries again.
    app.presets.pop_back();
    frame();
    EXPECT_EQ(app.library_entries.size(), 9u);
    // The thumbnails were dropped with the old entries, so the count starts again at three of
    // nine.
    EXPECT_EQ(app.look_thumbs.size(), 3u);
}

// The window of the library's look list, found by its name.
ImGuiWindow* look_list_window() {
    // ImGui names a child window after its parent, a slash, the child's own id and a hash, so only
    // the middle part can be searched for. Active leaves out windows that remain from earlier
    // frames but are not being drawn.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).find("/look_list_") != std::string_view::npos && w->Active)
            return w;
    return nullptr;
}

TEST_F(LibraryTest, AStarClickStarsAndARowClickApplies) {
    App& app = make();
    app.presets = {look("first.toml", "exposure_ev = 1.5\n"),
                   look("second.toml", "exposure_ev = -1.0\n")};
    take_in(app, scratch_ / "photo.png", 30, 20);
    // The list's window exists only after it has been drawn, so frames have to run before it is
    // looked up.
    for (int i = 0; i < 4; ++i) frame();
    ImGuiWindow* list = look_list_window();
    ASSERT_TRUE(list);
    // The ids the first row's star and the row itself are drawn with.
    const int first = 0;
    // Repeats ImGui's id chain by hand: the list window's id, the row number pushed as an int,
    // then "library_star" and "##star" for the star, or "##row" directly for the row. These must
    // match the ids the panel pushes, or the sweep below finds nothing.
    const ImGuiID row_seed = ImHashData(&first, sizeof first, list->ID);
    const ImGuiID star = ImHashStr("##star", 0, ImHashStr("library_star", 0, row_seed));
    const ImGuiID row = ImHashStr("##row", 0, row_seed);
    // Moves the mouse down one column in steps of 2 and draws a frame at each, since ImGui works
    // out the hovered item while drawing. Gives the first hit, or nothing once the bottom is
    // reached.
    auto find = [&](ImGuiID id, float x) -> std::optional<ImVec2> {
        for (float y = list->Pos.y; y < list->Pos.y + list->Size.y; y += 2) {
            gui_->io().MousePos = ImVec2(x, y);
            frame();
            if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
        }
        return std::nullopt;
    };
    // Press and release need a frame each: an ImGui button normally reports its click on the
    // release.
    auto click = [&](ImVec2 at) {
        gui_->io().MousePos = at;
        gui_->io().MouseDown[0] = true;
        frame();
        gui_->io().MouseDown[0] = false;
        frame();
    };
    const float right = list->WorkRect.Max.x;
    const auto star_at = find(star, right - 10);
    ASSERT_TRUE(star_at);
    click(*star_at);
    EXPECT_EQ(app.favourites, std::vector<std::string>{"preset:first.toml"});
    // The star lies on the row, so its click must not reach the row and load the look.
    EXPECT_EQ(app.look_name, "");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.0f);
    // Starred, the first look is still the list's first row; its row (away
    // from the star) loads it.
    const auto row_at = find(row, list->WorkRect.Min.x + 90);
    ASSERT_TRUE(row_at);
    click(*row_at);
    EXPECT_EQ(app.look_name, "first.toml");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 1.5f);
    // Applying a look leaves the stars as they were.
    EXPECT_EQ(app.favourites, std::vector<std::string>{"preset:first.toml"});
}

TEST_F(LibraryTest, TheLooksKeepThreeRowsWhenTheWindowShrinksToItsSmallest) {
    // Swaps in a larger display before the app is made, so that there is height to lose when it
    // shrinks.
    gui_ = std::make_unique<platform::HeadlessGui>(1480, 920, true);
    make();
    // Gives 0 when no list is drawn, which then fails the three-row check.
    const auto list_height = [&] {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).find("/look_list_") != std::string_view::npos &&
                w->Active)
                return w->Size.y;
        return 0.0f;
    };
    for (int i = 0; i < 3; ++i) frame();
    const float big = list_height();
    gui_->io().DisplaySize = ImVec2(1100, 680);
    for (int i = 0; i < 3; ++i) frame();
    // A row counts as 48 high, so the list must keep at least 144.
    EXPECT_GE(list_height(), 3 * 48.0f);
    EXPECT_LT(list_height(), big);
    // Split by share: below keeps its part of a smaller column.
    EXPECT_FLOAT_EQ(library::lower_part(1000, 0.4f), 400);
    // The share alone would give 200, but the upper part's 300 and a gap of 6 leave only 194.
    EXPECT_FLOAT_EQ(library::lower_part(500, 0.4f), 500 - library::MIN_UPPER_H - 6);
    // Here 200 - 300 - 6 is negative, so the lower part's own minimum wins over the room for the
    // looks.
    EXPECT_FLOAT_EQ(library::lower_part(200, 0.4f), library::MIN_LOWER_H);
    // A share that is not a number must still give a usable height, here the minimum.
    EXPECT_FLOAT_EQ(library::lower_part(1000, std::nanf("")), library::MIN_LOWER_H);
}

}  // namespace
}  // namespace orvan::testing_app
