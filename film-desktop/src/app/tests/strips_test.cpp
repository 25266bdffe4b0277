// Test strips and contact sheets: the paging and grid arithmetic, the cell
// under a point, the composed picture; then through frames, a stocks sheet
// paged by the arrows, a presets sheet that leaves an unreadable file out,
// the T strip that follows the dial a key changes, and a held band.

#include "app/strips.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <chrono>

#include "app_fixture.h"
#include "color.h"
#include "edit/settings/dials.h"
#include "film/stock_file.h"
#include "persist/folders.h"
#include "sliders/spec.h"
#include "strip/strip.h"

namespace orvan::testing_app {
namespace {

TEST(StripMaths, ASheetOfTwentyOpensOnThePageOfTheCurrentEntry) {
    // The 14th entry is current: its page starts at 12 and shows 12..17;
    // Right then goes to the last possible start, Left back to that page.
    EXPECT_EQ(strips::page_start(20, false, 13, std::nullopt), 12u);
    EXPECT_EQ(strip::paged(12, 1, 20, false), 14u);
    EXPECT_EQ(strip::paged(14, -1, 20, false), 12u);
    // A kept start wins over the current entry, within the last start.
    EXPECT_EQ(strips::page_start(20, false, 13, 2), 2u);
    EXPECT_EQ(strips::page_start(20, false, 13, 19), 14u);
    // Nothing current: the first page; the grid pages by nine.
    EXPECT_EQ(strips::page_start(20, true, std::nullopt, std::nullopt), 0u);
    EXPECT_EQ(strips::page_start(20, true, 13, std::nullopt), 9u);
    EXPECT_EQ(strips::page_start(4, false, 3, std::nullopt), 0u);  // fewer than a page
}

LinearImage filled(std::uint32_t w, std::uint32_t h, float v) {
    LinearImage im = LinearImage::zeros(w, h);
    for (std::size_t p = 0; p < im.pixels.size(); p += 4)
        im.pixels[p] = im.pixels[p + 1] = im.pixels[p + 2] = v, im.pixels[p + 3] = 1;
    return im;
}

// The sheet's picture with every render painted in.
platform::Picture painted(const std::vector<LinearImage>& renders, bool grid) {
    const strips::SheetLayout l =
        strips::sheet_layout(renders[0].width, renders[0].height, renders.size(), grid);
    platform::Picture sheet = strips::blank_sheet(l);
    for (std::size_t i = 0; i < renders.size(); ++i)
        strips::paint_cell(sheet, l, strips::cell_picture(l, i, renders[i]));
    return sheet;
}

TEST(StripMaths, BandsTakeTheirOwnColumnsAndTheGridItsPlaces) {
    const auto srgb = [](float v) { return color::linear_to_srgb8(v); };
    std::vector<LinearImage> renders;
    for (int i = 0; i < 3; ++i) renders.push_back(filled(10, 2, 0.2f * static_cast<float>(i)));
    const platform::Picture bands = painted(renders, false);
    ASSERT_EQ(bands.width, 10u);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 10; ++x)
            EXPECT_EQ(bands.pixels[(y * 10 + x) * 4], srgb(x < 3 ? 0 : x < 6 ? 0.2f : 0.4f)) << x;

    std::vector<LinearImage> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(filled(9, 6, 0.1f * static_cast<float>(i + 1)));
    const platform::Picture grid = painted(seven, true);
    // Three columns of 3 × 2 cells, three rows; the last two places black.
    ASSERT_EQ(grid.width, 9u);
    ASSERT_EQ(grid.height, 6u);
    const auto at = [&](std::uint32_t x, std::uint32_t y, int c) {
        return grid.pixels[(std::size_t{y} * 9 + x) * 4 + c];
    };
    EXPECT_EQ(at(0, 0, 0), srgb(0.1f));
    EXPECT_EQ(at(4, 2, 0), srgb(0.5f));
    EXPECT_EQ(at(1, 5, 0), srgb(0.7f));
    EXPECT_EQ(at(4, 5, 0), 0);
    EXPECT_EQ(at(8, 4, 2), 0);
    EXPECT_EQ(at(8, 4, 3), 255);  // opaque black
    // Before its render comes a cell is dark grey, not black.
    const strips::SheetLayout l = strips::sheet_layout(9, 6, 7, true);
    const platform::Picture blank = strips::blank_sheet(l);
    EXPECT_GT(blank.pixels[0], 0);
    EXPECT_EQ(blank.pixels[(5 * 9 + 4) * 4], 0);
}

TEST(StripMaths, AGridCellIsAsBigAsTheShrunkRender) {
    // The sheet is laid out before any render comes: its cells must have
    // the size the shrinking gives each render.
    const std::array<std::uint32_t, 3> cases[] = {
        {2048, 1365, 683}, {1365, 2048, 683}, {60, 40, 20}, {7, 3, 3},
        {2000, 2000, 667}, {1, 1, 1},         {5, 9, 4}};
    for (const auto& [w, h, limit] : cases) {
        const LinearImage shrunk = LinearImage::zeros(w, h).downscale(limit);
        EXPECT_EQ(strips::shrunk_size(w, h, limit), (std::array{shrunk.width, shrunk.height}))
            << w << "×" << h << " to " << limit;
    }
}

// ---- Through frames ----

class StripTest : public AppTest {
  protected:
    App& with_photo() {
        App& app = make();
        take_in(app, scratch_ / "p.png", 60, 40);
        frame();
        return app;
    }
    platform::Frame keys(std::initializer_list<platform::KeyEvent> events) {
        platform::Frame f;
        for (const auto& k : events) f.events.emplace_back(k);
        return f;
    }
    static platform::KeyEvent press(int key, std::uint8_t mods = 0) {
        return {0, key, true, false, mods};
    }
    std::vector<fs::path> built_in_stocks() {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(fs::path(ORVAN_SOURCE_DIR) / "data/stocks"))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    static bool every_cell_came(const App& app) {
        return !app.strip.cell_pictures.empty() &&
               std::all_of(app.strip.cell_pictures.begin(), app.strip.cell_pictures.end(),
                           [](const auto& p) { return p != nullptr; });
    }
    std::vector<std::string> labels(const App& app) {
        std::vector<std::string> out;
        for (const auto& c : app.strip.cells) out.push_back(c.label);
        return out;
    }
};

TEST_F(StripTest, AStocksSheetPagesBySixAndOpensOnTheCurrentStock) {
    App& app = with_photo();
    auto files = built_in_stocks();
    ASSERT_GE(files.size(), 19u);
    files.resize(19);  // with the built-in stock, 20 entries
    app.stocks = files;
    app.stock = std::make_shared<const FilmStock>(*stock::load_stock(files[12]));  // entry 13
    app.active_tool = ToolId{StripKind::stocks, 0, 0};
    app.needs_render = true;
    frame();
    ASSERT_EQ(app.strip.sheet_entries.size(), 20u);
    EXPECT_EQ(app.strip.page_start, 12u);
    ASSERT_EQ(app.strip.cells.size(), 6u);
    EXPECT_EQ(app.photo_texture->width(), 60u);  // one picture of six bands
    frame(keys({press(SDLK_RIGHT)}));
    EXPECT_EQ(app.strip.page_start, 14u);
    frame(keys({press(SDLK_LEFT)}));
    EXPECT_EQ(app.strip.page_start, 12u);  // the page Right came from
    EXPECT_EQ(app.strip.cells.size(), 6u);
    // Every stock cell shows its film, even at a film amount of 0.
    EXPECT_EQ(app.settings.film_amount, 0.0f);
    for (const auto& c : app.strip.cells) EXPECT_EQ(c.settings.film_amount, 1.0f);
    // The grid pages by nine.
    app.strip_grid = true;
    app.strip.page_start.reset();
    app.needs_render = true;
    frame();
    EXPECT_EQ(app.strip.page_start, 9u);
    EXPECT_EQ(app.strip.cells.size(), 9u);
    // Closing the sheet drops its entries.
    app.active_tool.reset();
    app.needs_render = true;
    frame();
    EXPECT_TRUE(app.strip.sheet_entries.empty());
}

TEST_F(StripTest, AStocksSheetNamesEachCellByItsStocksOwnName) {
    // A file name says less than the stock: "&" and a remark in brackets
    // are not in it.
    FilmStock mine = FilmStock::built_in_slide();
    mine.name = "Mine 400 (test roll)";
    const fs::path mine_file = scratch_ / "mine_400.toml";
    write(mine_file, stock::to_toml(mine));
    App& app = with_photo();
    app.stocks = {fs::path(ORVAN_SOURCE_DIR) / "data/stocks/street_bw_400.toml", mine_file};
    app.active_tool = ToolId{StripKind::stocks, 0, 0};
    app.needs_render = true;
    frame();
    EXPECT_EQ(labels(app),
              (std::vector<std::string>{"Built-in slide", "Street B&W 400", "Mine 400"}));
}

TEST_F(StripTest, APresetsSheetLeavesOutWhatDoesNotRead) {
    const fs::path presets = config_root() / "Orvan" / "presets";
    write(presets / "warm_day.toml", "format = 2\ntemperature = 0.3\n");
    write(presets / "cool_night.toml", "format = 2\ntemperature = -0.3\n");
    write(presets / "broken.toml", "this is no look");
    App& app = with_photo();
    const std::size_t files = folders::list_files(folders::entry("presets"), "toml").size();
    app.look_name = "warm_day.toml";
    app.active_tool = ToolId{StripKind::presets, 0, 0};
    app.needs_render = true;
    frame();
    EXPECT_EQ(app.strip.sheet_entries.size(), files - 1);
    EXPECT_EQ(app.status, "1 preset file(s) could not be read; the strip leaves them out");
    std::vector<std::string> read;
    for (const auto& e : app.strip.sheet_entries) read.push_back(file_name_text(e.path));
    EXPECT_NE(std::find(read.begin(), read.end(), "cool_night.toml"), read.end());
    EXPECT_EQ(std::find(read.begin(), read.end(), "broken.toml"), read.end());
    // The page shown is the one that holds the look in use.
    const auto l = labels(app);
    EXPECT_NE(std::find(l.begin(), l.end(), "Warm Day"), l.end());
}

TEST_F(StripTest, HoldingTShowsTheStripOfTheDialLastTouched) {
    App& app = with_photo();
    ImGuiIO& io = gui_->io();
    frame(keys({press(SDLK_PERIOD)}));  // the rating becomes the last touched
    EXPECT_EQ(app.camera_controls.rating_thirds, 1);
    io.KeysDown[SDL_SCANCODE_T] = true;
    frame();
    ASSERT_TRUE(app.active_tool);
    EXPECT_EQ(*app.active_tool, (ToolId{StripKind::camera_dial, 0, 0}));
    EXPECT_TRUE(app.strip_shown);
    EXPECT_EQ(app.strip.cells.size(), 7u);    // seven ratings
    frame(keys({press(SDLK_RIGHTBRACKET)}));  // the filter: the strip follows
    EXPECT_EQ(app.active_tool->sub, static_cast<std::uint8_t>(CameraDial::filter));
    EXPECT_EQ(app.strip.cells.size(), controls::FILTER_DIAL.size());
    frame(keys({press(SDLK_PERIOD)}));  // back to the rating, from two thirds less 3
    EXPECT_EQ(app.active_tool->sub, static_cast<std::uint8_t>(CameraDial::rating));
    EXPECT_EQ(app.strip.first_rating, -1);
    frame(keys({press(SDLK_ESCAPE)}));  // a held strip stays
    EXPECT_TRUE(app.active_tool);
    io.KeysDown[SDL_SCANCODE_T] = false;
    frame();
    EXPECT_FALSE(app.active_tool);
    EXPECT_FALSE(app.strip_shown);
    // Letting go of T closes only a strip that T opened.
    app.active_tool = ToolId{StripKind::stocks, 0, 0};
    frame();
    EXPECT_TRUE(app.active_tool);
}

TEST_F(StripTest, ASheetsFramesNeverWaitForItsCells) {
    // Every render held at the gate until it opens, or for two seconds.
    const auto gate = std::make_shared<RenderGate>();
    App& app = make(gated_engine(gate, std::chrono::seconds(2)));
    take_in(app, scratch_ / "p.png", 60, 40);
    ASSERT_TRUE(frames_until([&] { return gate->done() > 0 && app.photo_texture; }));
    auto files = built_in_stocks();
    files.resize(11);  // with the built-in stock two pages of bands
    app.stocks = files;
    gate->set(false);
    const int before = gate->done();
    app.active_tool = ToolId{StripKind::stocks, 0, 0};
    app.needs_render = true;
    frame();
    // The first page is there, each cell waiting, on a picture of the
    // sheet's size; the arrow is taken in at once.
    ASSERT_EQ(app.strip.cells.size(), 6u);
    EXPECT_EQ(app.photo_texture->width(), 60u);
    EXPECT_EQ(app.strip.page_start, 0u);
    const auto first_page = labels(app);
    frame(keys({press(SDLK_RIGHT)}));
    EXPECT_EQ(app.strip.page_start, 6u);
    EXPECT_NE(labels(app), first_page);
    EXPECT_EQ(gate->done(), before);  // nothing rendered while the frames ran
    EXPECT_FALSE(every_cell_came(app));
    // Open: the second page's cells come; of the first page only the render
    // under way when it was left is made.
    gate->set(true);
    ASSERT_TRUE(frames_until([&] { return every_cell_came(app); }));
    EXPECT_LE(gate->done() - before, 6 + 1);
    EXPECT_EQ(app.photo_texture->width(), 60u);
    // Closing the sheet stops and drops its renders.
    app.active_tool.reset();
    app.needs_render = true;
    frame();
    EXPECT_FALSE(app.strip.renders);
    EXPECT_TRUE(app.strip.cell_pictures.empty());
}

TEST_F(StripTest, WithoutTheRenderThreadAWorkerRendersTheCells) {
    App& app = with_photo();
    app.render.reset();
    app.active_tool = ToolId{StripKind::nine_ways, 0, 0};
    app.needs_render = true;
    frame();
    ASSERT_EQ(app.strip.cells.size(), 9u);
    ASSERT_TRUE(frames_until([&] { return every_cell_came(app); }));
    EXPECT_EQ(app.photo_texture->width(), app.strip.layout.width);
    // The middle cell is the photo as it is: its block is the shrunk photo
    // as the pipeline renders it.
    EXPECT_EQ(app.strip.cell_pictures[4]->width, 60u);
}

TEST_F(StripTest, HoldingTheRightButtonOnABandShowsItAlone) {
    App& app = with_photo();
    auto files = built_in_stocks();
    files.resize(5);
    app.stocks = files;
    app.active_tool = ToolId{StripKind::stocks, 0, 0};
    app.needs_render = true;
    frame();
    frame();  // the strip's place on screen is known from here on
    ASSERT_EQ(app.strip.cells.size(), 6u);
    ASSERT_TRUE(frames_until([&] { return every_cell_came(app); }));
    const auto [x, y, w, h] = app.strip.area;
    ASSERT_GT(w, 0.0f);
    ImGuiIO& io = gui_->io();
    io.MousePos = ImVec2(x + w * 2.5f / 6, y + h / 2);  // band 3 of 6
    io.MouseDown[1] = true;
    frame();
    EXPECT_EQ(app.strip.held_cell, 2u);
    ASSERT_TRUE(app.strip.shown_band);
    EXPECT_EQ(app.strip.shown_band->name(), "held band");
    const auto uploads =
        std::static_pointer_cast<platform::HeadlessTextures>(services_.textures)->uploads();
    frame();  // rendered once, kept while held
    EXPECT_EQ(std::static_pointer_cast<platform::HeadlessTextures>(services_.textures)->uploads(),
              uploads);
    io.MouseDown[1] = false;
    frame();
    EXPECT_FALSE(app.strip.shown_band);
    EXPECT_FALSE(app.strip.held_cell);
}

TEST_F(StripTest, ASettingStripStepsItsSettingAroundTheValueItHas) {
    App& app = with_photo();
    app.settings.exposure_ev = 0.5f;
    app.strip.setting_spec = sliders::SliderSpec::units(-5, 5, 2, " EV");
    app.active_tool = ToolId{StripKind::setting, 0, 0};
    app.needs_render = true;
    frame();
    const auto& cells = app.strip.cells;
    ASSERT_GE(cells.size(), 3u);
    std::size_t current = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(cells[i - 1].settings.exposure_ev, cells[i].settings.exposure_ev);
        }
        EXPECT_EQ(cells[i].settings.contrast, app.settings.contrast);  // one setting moves
        current += cells[i].current ? 1 : 0;
    }
    EXPECT_EQ(current, 1u);
    const auto now =
        std::find_if(cells.begin(), cells.end(), [](const auto& c) { return c.current; });
    EXPECT_EQ(now->settings.exposure_ev, 0.5f);
    EXPECT_EQ(now->label, "0.50 EV");
    // No spec, no cells.
    app.strip.setting_spec.reset();
    app.needs_render = true;
    frame();
    EXPECT_TRUE(app.strip.cells.empty());
}

TEST_F(StripTest, NineWaysStepFourSettingsUpAndDownAroundThePhotoAsItIs) {
    App& app = with_photo();
    app.settings.exposure_ev = 1;
    app.settings.contrast = 1;
    app.active_tool = ToolId{StripKind::nine_ways, 0, 0};
    app.needs_render = true;
    frame();
    const auto& c = app.strip.cells;
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[4].label, "Now");
    EXPECT_TRUE(c[4].current);
    EXPECT_EQ(c[4].settings.exposure_ev, 1.0f);
    EXPECT_FLOAT_EQ(c[1].settings.exposure_ev, 1.33f);
    EXPECT_FLOAT_EQ(c[7].settings.exposure_ev, 0.67f);
    // Each cell says the step it takes, not the value it reaches.
    EXPECT_EQ(c[1].label, "Exposure 0.33 EV");
    EXPECT_EQ(c[7].label, "Exposure -0.33 EV");
    EXPECT_EQ(c[0].label, "Temperature +15");
    // Centred specs step by slider positions: contrast 1 is the centre, so
    // +15 is 15 % of the way to 2.5 and -15 of the way to 0.25.
    EXPECT_FLOAT_EQ(c[3].settings.contrast, 1 + 0.15f * 1.5f);
    EXPECT_FLOAT_EQ(c[5].settings.contrast, 1 - 0.15f * 0.75f);
    EXPECT_GT(c[0].settings.temperature, app.settings.temperature);
    EXPECT_LT(c[8].settings.temperature, app.settings.temperature);
    EXPECT_GT(c[2].settings.saturation, c[6].settings.saturation);
    for (std::size_t i : {0u, 1u, 2u, 3u}) {
        EXPECT_FALSE(c[i].current);
        EXPECT_EQ(c[i].settings.tint, app.settings.tint);
    }
    // Always a grid of three by three, each render shrunk to a third.
    ASSERT_TRUE(app.photo_texture);
    EXPECT_EQ(app.photo_texture->width(), 60u);
    EXPECT_EQ(app.photo_texture->height() % 3, 0u);
}

TEST_F(StripTest, TurningBackAlongAnAxisHalvesItsStepDownToAnEighth) {
    App& app = with_photo();
    app.settings.exposure_ev = 0;
    app.active_tool = ToolId{StripKind::nine_ways, 0, 0};
    app.needs_render = true;
    frame();
    const auto exposure_axis = [&] { return app.nine_ways_axes[1]; };
    ASSERT_EQ(exposure_axis().slot, 0u);
    // Cell 1 steps exposure up, cell 7 down; each choice rebuilds the grid
    // around the photo as it now is.
    const auto choose = [&](std::size_t cell) {
        ASSERT_EQ(app.strip.cells.size(), 9u);
        const strip::Pick pick = app.strip.cells[cell].pick;
        app.apply_pick(pick);
        frame();
    };
    struct Case {
        std::size_t cell;
        float factor;
    };
    const Case turns[] = {
        {1, 1.0f},    // the first choice on an axis keeps its step
        {1, 1.0f},    // the same way again too
        {7, 0.5f},    // back: half
        {1, 0.25f},   // and back again: a quarter
        {7, 0.125f},  // an eighth
        {1, 0.125f},  // never finer
        {7, 0.125f},
    };
    float ev = 0;
    for (const Case& t : turns) {
        const float before = app.settings.exposure_ev;
        const float step = app.strip.cells[t.cell].settings.exposure_ev - before;
        choose(t.cell);
        EXPECT_FLOAT_EQ(exposure_axis().step, t.factor) << "cell " << t.cell;
        EXPECT_EQ(exposure_axis().direction, t.cell == 1 ? 1 : -1);
        ev = app.settings.exposure_ev;
        EXPECT_FLOAT_EQ(ev - before, step);
        // The rebuilt grid steps by the new factor.
        EXPECT_NEAR(app.strip.cells[1].settings.exposure_ev - ev, 0.33f * t.factor, 1e-5f);
    }
    EXPECT_EQ(app.strip.cells[1].label, "Exposure 0.04 EV");
    // Other axes keep their steps.
    EXPECT_FLOAT_EQ(app.nine_ways_axes[0].step, 1.0f);
    EXPECT_EQ(app.nine_ways_axes[0].direction, 0);
    // The middle ends the mode.
    choose(4);
    EXPECT_FALSE(app.active_tool);
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, ev);
}

TEST_F(StripTest, WithoutAPhotoTheCellsAreKeptButNoPictureIsMade) {
    App& app = make();
    frame(keys({press(SDLK_o)}));  // the toner becomes the last touched
    app.active_tool = app.strip.last_touched;
    ASSERT_TRUE(app.active_tool);
    app.needs_render = true;
    frame();
    EXPECT_EQ(app.strip.cells.size(), 5u);  // five toners
    EXPECT_FALSE(app.photo_texture);
}

}  // namespace
}  // namespace orvan::testing_app
