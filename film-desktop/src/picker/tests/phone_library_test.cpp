/*
 * Checks the phone library twice over: first its listings, made from real files in a temporary
 * folder, then the page itself, drawn in a headless ImGui window. The page tests act like a user:
 * click_label works out a widget's id, sweeps the pointer until that id is hovered, and then
 * presses and releases there. The library passed in carries its state from frame to frame, and
 * result and access_log gather the page's answers over a whole test.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/phone.h"
#include "picker/library.h"
#include "platform/headless.h"

namespace orvan::picker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// They are written without the dot, which is the form the listing compares.
const std::string_view EXTENSIONS[] = {"jpg", "png", "dng"};

class PhoneLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // files. Anything left under the same name is removed first, since a stray file would show
        // up in the listings.
        root = fs::temp_directory_path() /
               fmt::format("orvan-library-{}-{}", ::getpid(),
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // A file whose last write lies `age` in the past.
    void file(const fs::path& p, std::chrono::seconds age) {
        // The parent folders are made on the way, so a test can name a nested file directly.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        fs::last_write_time(p, fs::file_time_type::clock::now() - age);
    }
    fs::path root;
};

// Folders get the mark the page shows, so one comparison covers kind, name and order.
std::vector<std::string> names(const PhoneLibrary& lib) {
    std::vector<std::string> out;
    for (const auto& e : lib.entries) out.push_back(e.folder ? "▸ " + e.name : e.name);
    return out;
}

// Folders first, then photos, each by name byte for byte (capitals before
// small letters), whatever the times the files were written at.
TEST_F(PhoneLibraryTest, FoldersThenPhotosEachByName) {
    fs::create_directories(root / "b");
    fs::create_directories(root / "a");
    fs::create_directories(root / "ab");
    file(root / "old.jpg", 3000s);
    file(root / "new.png", 10s);
    // The capital extensions here and on raw.DNG must still match "jpg" and "dng".
    file(root / "IMG.JPG", 100s);
    file(root / "raw.DNG", 2000s);
    file(root / ".hidden.jpg", 1s);
    fs::create_directories(root / ".cache");
    file(root / "notes.txt", 1s);
    file(root / "jpg", 1s);  // no extension at all
    // The link counts as a file, and having no extension it is dropped, so it is missing from the
    // expected list.
    fs::create_directory_symlink(root / "a", root / "link_to_a");
    const Source sources[] = {{"Pictures", root}};
    const auto lib = PhoneLibrary::browser(PHOTO, sources, EXTENSIONS);
    EXPECT_EQ(lib.folder, root);
    EXPECT_EQ(names(lib), (std::vector<std::string>{"▸ a", "▸ ab", "▸ b", "IMG.JPG", "new.png",
                                                    "old.jpg", "raw.DNG"}));
    EXPECT_EQ(lib.entries[0].path, root / "a");
}

TEST_F(PhoneLibraryTest, StartsInTheFirstSourceThatIsAFolder) {
    fs::create_directories(root / "downloads");
    file(root / "downloads" / "x.jpg", 1s);
    file(root / "not_a_folder", 1s);
    const Source sources[] = {
        {"Pictures", root / "missing"}, {"Downloads", root / "downloads"}, {"Home", root}};
    EXPECT_EQ(PhoneLibrary::browser(PHOTO, sources, EXTENSIONS).folder, root / "downloads");
    // Neither source is a folder: one does not exist and the other is a plain file. The real "/"
    // is read then, so its entries are left unchecked.
    const Source none[] = {{"Pictures", root / "missing"}, {"Home", root / "not_a_folder"}};
    EXPECT_EQ(PhoneLibrary::browser(REFERENCE, none, EXTENSIONS).folder, fs::path("/"));
    // A folder that cannot be listed is empty.
    PhoneLibrary lib = PhoneLibrary::browser(PHOTO, sources, EXTENSIONS);
    lib.read_folder(root / "missing");
    EXPECT_TRUE(lib.entries.empty());
    // The library still moves to the folder it could not list.
    EXPECT_EQ(lib.folder, root / "missing");
}

TEST_F(PhoneLibraryTest, FixedListsShowStemsWithSpaces) {
    // These files are not created, as a fixed list takes the paths as given.
    const fs::path files[] = {root / "warm_summer_evening.toml", root / "b.toml"};
    const auto lib = PhoneLibrary::fixed(PRESET, files);
    EXPECT_FALSE(lib.folder);
    EXPECT_EQ(names(lib), (std::vector<std::string>{"warm summer evening", "b"}));
    EXPECT_EQ(title(PRESET), "Load a preset");
    EXPECT_EQ(title(REFERENCE), "Pick a reference");
}

// Frames of the page in a window filling a phone-sized screen; widgets are
// found by sweeping the pointer over the page and asking which is hovered.
class PhonePage : public PhoneLibraryTest {
  protected:
    // The optional callback runs inside the page's window after the page is drawn, so ids worked
    // out there start from the same place as the page's own.
    void draw(PhoneLibrary& lib, std::span<const Source> sources, std::uint8_t access,
              const std::function<void()>& after = {}) {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            phone_library_page(result, lib, sources, access, &access_log);
            if (after) after();
            ImGui::End();
        });
    }
    // Where the widget of `id` is, or none.
    std::optional<ImVec2> find(PhoneLibrary& lib, std::span<const Source> sources,
                               std::uint8_t access, ImGuiID id) {
        // The steps must stay smaller than the widgets, or one could slip between two points. A
        // widget that is not there costs the full sweep of 215 by 33 points, 7095 frames. The
        // mouse button is up meanwhile, so nothing gets clicked.
        for (float y = 2; y < 860; y += 4)
            for (float x = 10; x < 400; x += 12) {
                gui.io().MousePos = ImVec2(x, y);
                draw(lib, sources, access);
                if (gui.context()->HoveredId == id) return ImVec2(x, y);
            }
        return std::nullopt;
    }
    // The id is rebuilt the way the page builds it: from the label alone for the upper part, and
    // from the child window, the row index and the label for a row. The child's name and the
    // pushed index must stay in step with the page, or rows will not be found.
    ImGuiID id_of(PhoneLibrary& lib, std::span<const Source> sources, std::uint8_t access,
                  const char* label, std::optional<int> row = {}) {
        ImGuiID id = 0;
        draw(lib, sources, access, [&] {
            if (!row) {
                id = ImGui::GetID(label);
                return;
            }
            ImGui::BeginChild("phone_library_rows");
            ImGui::PushID(*row);
            id = ImGui::GetID(label);
            ImGui::PopID();
            ImGui::EndChild();
        });
        return id;
    }
    // An ImGui button answers on release, so the press and the release need a frame each, and the
    // effect shows after the second.
    void click(PhoneLibrary& lib, std::span<const Source> sources, std::uint8_t access, ImVec2 at) {
        gui.io().MousePos = at;
        gui.io().MouseDown[0] = true;
        draw(lib, sources, access);
        gui.io().MouseDown[0] = false;
        draw(lib, sources, access);
    }
    // False means that the widget was not on the page, which callers assert on so that a missing
    // button is not taken for a click without effect.
    bool click_label(PhoneLibrary& lib, std::span<const Source> sources, std::uint8_t access,
                     const char* label, std::optional<int> row = {}) {
        const auto at = find(lib, sources, access, id_of(lib, sources, access, label, row));
        if (!at) return false;
        click(lib, sources, access, *at);
        return true;
    }

    struct CountingAccess final : PhotoAccess {
        void request() override { ++requests; }
        int requests = 0;
    } access_log;
    // The screen has the size that find sweeps over, so the two must change together.
    platform::HeadlessGui gui{400, 860};
    std::optional<Result> result;
};

TEST_F(PhonePage, BrowsesIntoFoldersUpAndChoosesAPhoto) {
    fs::create_directories(root / "pictures" / "trip");
    file(root / "pictures" / "trip" / "beach.jpg", 5s);
    file(root / "pictures" / "cat.jpg", 5s);
    const Source sources[] = {{"Pictures", root / "pictures"}, {"Home", root}};
    auto lib = PhoneLibrary::browser(PHOTO, sources, EXTENSIONS);
    // The row index is the place after sorting: the folder "trip" comes before the photo
    // "cat.jpg", which is therefore row 1. The access value 2 stands for any but 0, the one value
    // the page tests for.
    ASSERT_TRUE(click_label(lib, sources, 2, "▸ trip", 0));
    EXPECT_EQ(lib.folder, root / "pictures" / "trip");
    // Going into a folder must not count as an answer; a chosen file does.
    EXPECT_FALSE(result);
    ASSERT_TRUE(click_label(lib, sources, 2, "⬆ Up"));
    EXPECT_EQ(lib.folder, root / "pictures");
    ASSERT_TRUE(click_label(lib, sources, 2, "Home"));
    EXPECT_EQ(lib.folder, root);
    ASSERT_TRUE(click_label(lib, sources, 2, "Pictures"));
    ASSERT_TRUE(click_label(lib, sources, 2, "cat.jpg", 1));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, Result::Kind::chosen);
    EXPECT_EQ(result->path, root / "pictures" / "cat.jpg");
    EXPECT_EQ(result->purpose, PHOTO);
}

// A folder gone into is shown from its top, though the last one was
// scrolled far down.
TEST_F(PhonePage, AFolderGoneIntoStartsAtItsTop) {
    // The two-digit numbers make the order by name the order by number, so "f59" is the last row,
    // index 59.
    for (int i = 0; i < 60; ++i) fs::create_directories(root / fmt::format("f{:02}", i));
    file(root / "f59" / "a.jpg", 5s);
    file(root / "f59" / "b.jpg", 5s);
    const Source sources[] = {{"Home", root}};
    auto lib = PhoneLibrary::browser(PHOTO, sources, EXTENSIONS);
    // This draws one more frame and reads the scroll position inside the list. The starting value
    // of -1 cannot be mistaken for a list at its top.
    const auto rows_scroll = [&] {
        float y = -1;
        draw(lib, sources, 2, [&] {
            ImGui::BeginChild("phone_library_rows");
            y = ImGui::GetScrollY();
            ImGui::EndChild();
        });
        return y;
    };
    draw(lib, sources, 2);
    draw(lib, sources, 2, [] {  // scrolled to the end (as far as it goes) by the next frame
        ImGui::BeginChild("phone_library_rows");
        ImGui::SetScrollY(1e6f);
        ImGui::EndChild();
    });
    // Without a list that is really scrolled, the check for 0 further down would prove nothing.
    ASSERT_GT(rows_scroll(), 500);
    ASSERT_TRUE(click_label(lib, sources, 2, "▸ f59", 59));
    ASSERT_EQ(lib.folder, root / "f59");
    EXPECT_EQ(rows_scroll(), 0);
    // A scroll of 0 is not enough: the row must be drawn and reachable by the pointer too.
    EXPECT_TRUE(find(lib, sources, 2, id_of(lib, sources, 2, "a.jpg", 0)))
        << "the folder looks empty";
}

TEST_F(PhonePage, CancelAnswersCancelled) {
    const Source sources[] = {{"Home", root}};
    auto lib = PhoneLibrary::browser(REFERENCE, sources, EXTENSIONS);
    ASSERT_TRUE(click_label(lib, sources, 2, "✕ Cancel"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, Result::Kind::cancelled);
}

// No source exists, so the library opens in "/". The absent widgets are shown by a full sweep that
// does not meet their ids.
TEST_F(PhonePage, TheRootHasNoUpAndMissingSourcesNoButton) {
    const Source sources[] = {{"Pictures", root / "gone"}};
    auto lib = PhoneLibrary::browser(PHOTO, sources, EXTENSIONS);
    ASSERT_EQ(lib.folder, fs::path("/"));
    EXPECT_FALSE(find(lib, sources, 2, id_of(lib, sources, 2, "⬆ Up")));
    EXPECT_FALSE(find(lib, sources, 2, id_of(lib, sources, 2, "Pictures")));
}

TEST_F(PhonePage, WithoutAccessPhotosAskForPermissionButPresetsShow) {
    file(root / "cat.jpg", 5s);
    const Source sources[] = {{"Home", root}};
    auto photos = PhoneLibrary::browser(PHOTO, sources, EXTENSIONS);
    // The library has already listed the photo at this point; it is the page that stops before
    // drawing rows when access is 0.
    EXPECT_FALSE(find(photos, sources, 0, id_of(photos, sources, 0, "cat.jpg", 0)));
    ASSERT_TRUE(click_label(photos, sources, 0, "Allow photo access"));
    // One click spans two frames but must ask just once.
    EXPECT_EQ(access_log.requests, 1);
    // This file appears after the first reading, so a count of 2 shows that the folder was read
    // again.
    file(root / "dog.jpg", 1s);
    ASSERT_TRUE(click_label(photos, sources, 0, "Try again"));
    EXPECT_EQ(photos.entries.size(), 2u);
    // With access granted the list is there.
    EXPECT_TRUE(find(photos, sources, 2, id_of(photos, sources, 2, "cat.jpg", 0)));
    const fs::path files[] = {root / "warm.toml"};
    auto presets = PhoneLibrary::fixed(PRESET, files);
    // Access is still 0 here, but the page asks for permission for photos and references alone, so
    // the preset row can be clicked.
    ASSERT_TRUE(click_label(presets, {}, 0, "warm", 0));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, root / "warm.toml");
    EXPECT_EQ(result->purpose, PRESET);
}

}  // namespace
}  // namespace orvan::picker
