/*
 * Checks the list of recently opened photos in recent.txt together with the thumbnails kept beside
 * it. The tests create small photo files, pass them with a grey image to add_recent, and then
 * compare the returned entries, the raw text of the list and the files under thumbs. They cover
 * the order and length of the list, names that are not UTF-8, photos that have vanished, and what
 * removing a photo deletes or leaves in place.
 */
#include "persist/recent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "persist/photo_edit.h"
#include "persist/tests/settings_fixture.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::SettingsFolder;

// Each pixel takes four floats, and every fourth one is set to 1 while the other three are 0.18. A
// 1 x 1 image is therefore 0.18, 0.18, 0.18, 1.
LinearImage grey(std::uint32_t width, std::uint32_t height) {
    LinearImage image = LinearImage::zeros(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = i % 4 == 3 ? 1 : 0.18f;
    return image;
}

class Recent : public SettingsFolder {
  protected:
    // A photo file that exists.
    fs::path photo(const std::string& name) {
        // The file has to exist because loading leaves out photos that are gone; its content does
        // not matter, as the image is passed separately.
        const fs::path p = root_ / "photos" / name;
        write(p, "x");
        return p;
    }
    // Width and height from a PNG's header.
    static std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
        // PNG stores numbers with the highest byte first, so 00 00 00 9D gives 157. The cast to
        // unsigned char keeps a byte of 0x80 or more from being extended as a negative number and
        // filling the upper bits.
        auto be32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i)
                v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
            return v;
        };
        // The 8-byte signature and the first chunk's length and type take up bytes 0 to 15, so the
        // width is at 16 and the height at 20. Fewer than 24 bytes, as from a missing or cut file,
        // give 0 x 0, which matches no case.
        return bytes.size() < 24 ? std::pair<std::uint32_t, std::uint32_t>{0, 0}
                                 : std::pair{be32(16), be32(20)};
    }
};

TEST_F(Recent, ThumbnailsShrinkByAWholeFactor) {
    // Both sides are divided by the same whole number and rounded down. For 2048 x 1365 it is 13:
    // 2048 / 13 gives 157 and 1365 / 13 gives 105, whereas 12 would leave a width of 170. For 100
    // x 300 it is 2, and the two small images keep their size.
    const struct {
        std::uint32_t width, height, thumb_width, thumb_height;
    } cases[] = {{2048, 1365, 157, 105}, {160, 90, 160, 90}, {100, 300, 50, 150}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        const fs::path p = photo(std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg");
        recent::add_recent(p, grey(c.width, c.height), dir_);
        const fs::path thumb = recent::thumb_path(p, dir_);
        EXPECT_EQ(thumb, dir_ / "thumbs" / (settings::path_key(p) + ".png"));
        EXPECT_EQ(png_size(read(thumb)),
                  (std::pair<std::uint32_t, std::uint32_t>{c.thumb_width, c.thumb_height}))
            << c.width << " x " << c.height;
        // The sizes above come from the header alone; pngcheck goes through the rest of the file
        // as well.
        const auto check = testing_tools::run("pngcheck -q " + testing_tools::quoted(thumb), true);
        EXPECT_EQ(check.code, 0) << check.out;
    }
}

TEST_F(Recent, NewestFirstTwelveAtMostEachOnce) {
    std::vector<fs::path> photos;
    // Thirteen photos are one more than the list holds, so p0 drops out, p12 is first and p1 is
    // last.
    for (int i = 0; i < 13; ++i) photos.push_back(photo("p" + std::to_string(i) + ".jpg"));
    for (const fs::path& p : photos) ASSERT_TRUE(recent::add_recent(p, grey(4, 4), dir_).saved);
    const auto list = recent::load_recent(dir_);
    ASSERT_EQ(list.size(), recent::MAX_RECENT);
    EXPECT_EQ(list.front(), photos[12]);
    EXPECT_EQ(list.back(), photos[1]);
    // The oldest fell off; its thumbnail stays.
    EXPECT_TRUE(fs::exists(recent::thumb_path(photos[0], dir_)));

    // Opening a listed photo again moves it to the front, once.
    const auto again = recent::add_recent(root_ / "photos" / "." / "p5.jpg", grey(4, 4), dir_);
    EXPECT_EQ(again.entries.size(), recent::MAX_RECENT);
    // The entry takes the spelling used last. A path comparison would treat the extra dot as a
    // different path, which is why the count below uses paths_equal.
    EXPECT_EQ(again.entries.front(), root_ / "photos" / "." / "p5.jpg");
    EXPECT_EQ(std::count_if(again.entries.begin(), again.entries.end(),
                            [&](const fs::path& p) { return settings::paths_equal(p, photos[5]); }),
              1);
}

// Latin-1 names from an older card and a name with the replacement
// character are three photos: three thumbnails, the list never holds one
// of them changed into another's name, and taking one off the list keeps
// the others' thumbnails.
TEST_F(Recent, PhotosWhoseNamesAreNotUtf8AreNeverListedChanged) {
    const fs::path a = photo("caf\xE9.jpg"), b = photo("caf\xE8.jpg"),
                   c = photo("caf\xEF\xBF\xBD.jpg");
    for (const fs::path& p : {a, b, c}) recent::add_recent(p, grey(4, 4), dir_);
    EXPECT_NE(recent::thumb_path(a, dir_), recent::thumb_path(b, dir_));
    EXPECT_NE(recent::thumb_path(a, dir_), recent::thumb_path(c, dir_));
    EXPECT_NE(recent::thumb_path(b, dir_), recent::thumb_path(c, dir_));
    // Only the name that is valid UTF-8 reaches the list. The other two are left out, since
    // writing them with a replacement character would name the third photo instead.
    EXPECT_EQ(read(dir_ / "recent.txt"), c.string());
    EXPECT_EQ(recent::load_recent(dir_), std::vector<fs::path>{c});
    // This photo was never in the stored list, but its thumbnail is still deleted.
    recent::remove_recent(a, dir_);
    EXPECT_FALSE(fs::exists(recent::thumb_path(a, dir_)));
    EXPECT_TRUE(fs::exists(recent::thumb_path(b, dir_)));
    EXPECT_TRUE(fs::exists(recent::thumb_path(c, dir_)));
}

TEST_F(Recent, AVanishedPhotoLeavesTheListAtTheNextChange) {
    const fs::path a = photo("a.jpg"), b = photo("b.jpg");
    recent::add_recent(a, grey(4, 4), dir_);
    recent::add_recent(b, grey(4, 4), dir_);
    fs::remove(a);
    EXPECT_EQ(recent::load_recent(dir_), std::vector<fs::path>{b});
    // Loading only filters its result. The vanished photo stays in the text until the next add or
    // removal writes the list, as the last line of the test shows.
    EXPECT_EQ(read(dir_ / "recent.txt"), b.string() + "\n" + a.string());  // not rewritten
    const fs::path c = photo("c.jpg");
    recent::add_recent(c, grey(4, 4), dir_);
    EXPECT_EQ(read(dir_ / "recent.txt"), c.string() + "\n" + b.string());
}

TEST_F(Recent, RemovingAPhotoKeepsItsEdit) {
    const fs::path a = photo("a.jpg"), b = photo("b.jpg");
    recent::add_recent(a, grey(4, 4), dir_);
    recent::add_recent(b, grey(4, 4), dir_);
    PhotoEdit edit;
    edit.look_name = "kept";
    ASSERT_TRUE(edit.save(a, dir_));

    // Removal takes the list entry and the thumbnail only; the edit and the photo itself stay.
    const auto removed = recent::remove_recent(a, dir_);
    ASSERT_TRUE(removed.saved);
    EXPECT_EQ(removed.entries, std::vector<fs::path>{b});
    EXPECT_FALSE(fs::exists(recent::thumb_path(a, dir_)));
    EXPECT_EQ(PhotoEdit::load(a, dir_), edit);  // roll pages and bag exports still read it
    EXPECT_TRUE(fs::exists(a));

    // A photo with no thumbnail and no edit: the list is still written.
    const auto none = recent::remove_recent(root_ / "photos" / "never.jpg", dir_);
    ASSERT_TRUE(none.saved);
    EXPECT_EQ(read(dir_ / "recent.txt"), b.string());
}

TEST_F(Recent, ListWithWindowsLineEnds) {
    const fs::path a = photo("a.jpg"), b = photo("b.jpg");
    // If the carriage return were kept, the first path would name no existing file and be dropped
    // as vanished. The blank line between the two must not become an entry either.
    write(dir_ / "recent.txt", a.string() + "\r\n\r\n" + b.string() + "\n");
    EXPECT_EQ(recent::load_recent(dir_), (std::vector<fs::path>{a, b}));
}

}  // namespace
}  // namespace orvan
