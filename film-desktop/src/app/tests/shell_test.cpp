// The shell's small pieces: theme.txt, the palette in the GUI memory, the
// wordmark's typeface, the start option and the demo camera, the backend
// indicator, look ids and the turned text of folded panels, and texts
// shortened to their place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/phone.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "platform/fonts.h"
#include "platform/headless.h"

namespace orvan {
namespace {

TEST(ThemeChoice, TheKeyIsTheWholeTextTrimmed) {
    struct Case {
        const char* text;
        std::uint8_t theme;
    };
    for (const Case& c : {Case{"granite\n", theme::GRANITE}, Case{"  orvan_day \t", theme::DAY},
                          Case{"Granite", theme::DUSK}, Case{"", theme::DUSK},
                          Case{"orvan_dusk", theme::DUSK}, Case{"granite extra", theme::DUSK}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(theme::choice_of_text(c.text), c.theme);
    }
}

TEST(ThemeChoice, TheIndexLivesInTheGuiMemory) {
    platform::HeadlessGui gui(800, 600);
    EXPECT_EQ(theme::current_index(), theme::UNSET);
    EXPECT_EQ(theme::current().accent.r, 210);  // unset reads as Dusk
    theme::apply(theme::DAY);
    EXPECT_EQ(theme::current_index(), theme::DAY);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 0.0f);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 8.0f);
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    EXPECT_NEAR(text.x * 255, 58, 0.5);
}

// The wordmark is drawn in Space Grotesk on the desktop; without the
// program's fonts (the phone) in the monospace style.
TEST(Wordmark, ItsTypefaceIsSpaceGroteskWhereTheFontsAreInstalled) {
    // The atlas may keep a copy of the file: the bytes tell the face.
    const auto space_grotesk = [](const ImFont* f) {
        const auto file = fonts::data("space_grotesk");
        const ImFontConfig* c = f ? f->ConfigData : nullptr;
        return c && static_cast<std::size_t>(c->FontDataSize) == file.size() &&
               std::memcmp(c->FontData, file.data(), file.size()) == 0;
    };
    {
        platform::HeadlessGui gui(800, 600, true);
        const ImFont* font = theme::wordmark_font();
        EXPECT_TRUE(space_grotesk(font));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->FontSize, 15.0f);
    }
    platform::HeadlessGui phone(800, 600);
    fonts::install_default();
    ASSERT_NE(theme::wordmark_font(), nullptr);
    EXPECT_FALSE(space_grotesk(theme::wordmark_font()));
}

TEST(StartOption, OnlyTheExactOptionSelectsPhoneMode) {
    using V = std::vector<std::string_view>;
    EXPECT_TRUE(phone::phone_mode(V{"orvan", "x", "--phone"}));
    EXPECT_FALSE(phone::phone_mode(V{"orvan", "--Phone"}));
    EXPECT_FALSE(phone::phone_mode(V{"orvan", "--phone=1"}));
    const std::pair<std::string_view, std::optional<std::filesystem::path>> c[] = {
        {"Pictures", "/p"}, {"Downloads", std::nullopt}, {"Home", "/h"}};
    const auto sources = phone::photo_sources(c);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].first, "Pictures");
    EXPECT_EQ(sources[1].first, "Home");
}

TEST(DemoCamera, ItsSceneIsThePortraitTestScene) {
    DemoCamera camera;
    EXPECT_FALSE(camera.frame(false));
    ASSERT_TRUE(camera.start());
    const auto preview = camera.frame(false);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, 360u);
    EXPECT_EQ(preview->height, 640u);
    const LinearImage full = DemoCamera::scene(0, true);
    EXPECT_EQ(full.width, 720u);
    EXPECT_EQ(full.height, 1280u);
    // At t = 0 the highlight sits at (0.8 W, 0.55 H): 40 added to red there.
    const float* h = &full.pixels[(std::size_t{704} * 720 + 576) * 4];
    EXPECT_NEAR(h[0], 0.75f + 40, 1e-3);
    // The bottom band's left edge is 0.18 / 32.
    const float* g = &full.pixels[(std::size_t{1279} * 720) * 4];
    EXPECT_NEAR(g[0], 0.18f / 32, 1e-6);
    EXPECT_EQ(g[3], 1.0f);
    camera.stop();
    EXPECT_FALSE(camera.frame(true));
}

TEST(StatusLine, TheIndicatorIsTheLabelUpToItsFirstColonOrSpace) {
    EXPECT_EQ(backend_indicator("GPU: AMD Radeon"), "GPU");
    EXPECT_EQ(backend_indicator("CPU (the render thread stopped)"), "CPU");
    EXPECT_EQ(backend_indicator("Software"), "Software");
    EXPECT_EQ(backend_indicator(""), "");
}

TEST(LookSource, IdsNameTheFile) {
    EXPECT_EQ(look_source_id({LookSource::Kind::preset, "/p/Warm_Day.toml"}),
              "preset:Warm_Day.toml");
    EXPECT_EQ(look_source_id({LookSource::Kind::stock, "/s/caravan_400.toml"}),
              "stock:caravan_400.toml");
    EXPECT_EQ(look_source_id({LookSource::Kind::stock, std::nullopt}), "stock:builtin");
}

// Each character one point wide ("…" too): the widths of the cases are
// counts of characters.
float characters(std::string_view t) {
    return static_cast<float>(
        std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST(FitText, TooLongTextsEndOrBreakInTheMiddleWithAnEllipsis) {
    using widgets::Cut;
    struct Case {
        std::string_view text;
        float width;
        Cut cut;
        std::string_view fitted;
    } cases[] = {
        {"Exposure", 8, Cut::end, "Exposure"},  // fits exactly
        {"Exposure", 5, Cut::end, "Expo…"},
        {"Exposure", 5.5f, Cut::end, "Expo…"},
        {"Exposure", 1, Cut::end, "…"},
        {"Highlight roll-off", 11, Cut::end, "Highlight…"},  // no space before "…"
        {"Exposure", 0, Cut::end, "…"},                      // never less than the ellipsis
        {"", 0, Cut::end, ""},
        {"short.jpg", 40, Cut::middle, "short.jpg"},
        // Half of what is kept at each side, the extension whole.
        {"abcdefghijklmnop.jpg", 11, Cut::middle, "abcde…p.jpg"},
        {"abcdefghijklmnopqrstuvwxyz.jpg", 15, Cut::middle, "abcdefg…xyz.jpg"},
        // An extension longer than half stays whole.
        {"abcdefghijklmnop.jpeg", 8, Cut::middle, "ab….jpeg"},
        // As narrow as the extension: its end.
        {"abcdefghijklmnop.jpeg", 5, Cut::middle, "…jpeg"},
        // Without an extension (or only a leading dot) the halves.
        {"abcdefghijklmnop", 9, Cut::middle, "abcd…mnop"},
        {".abcdefghijklmnop", 9, Cut::middle, ".abc…mnop"},
        // Whole characters only, whatever their length in bytes.
        {"ÄÖÜäöüß", 4, Cut::end, "ÄÖÜ…"},
        {"äöüßäöüäöü.jpg", 11, Cut::middle, "äöüßä…ü.jpg"},
        {"日本の写真.png", 6, Cut::middle, "日….png"},
    };
    for (const Case& c : cases) {
        const std::string fitted = widgets::fit_text(c.text, c.width, c.cut, characters);
        EXPECT_EQ(fitted, c.fitted) << c.text << " in " << c.width;
        if (!c.text.empty()) {
            EXPECT_LE(characters(fitted), std::max(c.width, 1.0f)) << c.text;
        }
    }
}

TEST(FoldHeader, TheLabelReadsTopToBottom) {
    platform::HeadlessGui gui(400, 400);
    gui.frame([] {
        ImGui::Begin("strip");
        ImDrawList* d = ImGui::GetWindowDrawList();
        const int first = d->VtxBuffer.Size;
        widgets::text_turned(d, ImGui::GetFont(), 13, 100, 50, IM_COL32_WHITE, "LOOKS");
        float min_y = 1e9f, max_y = -1e9f, min_x = 1e9f, max_x = -1e9f;
        for (int i = first; i < d->VtxBuffer.Size; ++i) {
            min_y = std::min(min_y, d->VtxBuffer[i].pos.y);
            max_y = std::max(max_y, d->VtxBuffer[i].pos.y);
            min_x = std::min(min_x, d->VtxBuffer[i].pos.x);
            max_x = std::max(max_x, d->VtxBuffer[i].pos.x);
        }
        // Taller than wide, starting at the top, centred on x = 100.
        EXPECT_GT(max_y - min_y, max_x - min_x);
        EXPECT_GE(min_y, 50.0f - 0.5f);
        EXPECT_NEAR((min_x + max_x) / 2, 100, 3);
        ImGui::End();
    });
}

}  // namespace
}  // namespace orvan
