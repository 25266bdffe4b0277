// Writes the seed corpus of every fuzz harness: one folder per harness under
// the folder given, each holding small valid inputs made by the program's
// own writers (and the DNG writer of the tests), so that fuzzing starts from
// files that reach deep into each reader.
//
// usage: fuzz-seeds FOLDER [STOCKS]   (STOCKS: the built-in stock files, seeds too)

#include <webp/encode.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dng_writer.h"
#include "edit/settings/look.h"
#include "film/print.h"
#include "film/stock_file.h"
#include "interchange/exif_writer.h"
#include "interchange/export.h"
#include "interchange/lut.h"
#include "interchange/recipe.h"
#include "linear_image.h"
#include "photo/codecs.h"
#include "photo/exif.h"
#include "raw_file.h"
#include "support/atomic_file.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;
using namespace orvan;

namespace {

// Builds a small set of inputs in memory and writes them into one folder per harness, then reads
// the result back through the program's own readers. One look, one negative stock and one capture
// record feed several formats, so the recipe, the photos and the EXIF blocks carry the same
// content. Failed writes and refused seeds are printed or just counted in failures, and the run
// goes on. The reading back starts only while that count is still zero, and the count also decides
// the exit status.
int failures = 0;

void put(const fs::path& path, std::span<const std::uint8_t> bytes) {
    if (auto ok = files::write_atomic(path, std::as_bytes(bytes)); !ok) {
        std::fprintf(stderr, "fuzz-seeds: %s\n", ok.error().c_str());
        ++failures;
    }
}
// Text goes through the byte overload, so both kinds of seed share one write and one place where a
// failed write is counted.
void put(const fs::path& path, std::string_view text) {
    put(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// For the photo writers, which create their files themselves and hand back just success or an
// error text.
void check(const std::expected<void, std::string>& ok) {
    if (!ok) {
        std::fprintf(stderr, "fuzz-seeds: %s\n", ok.error().c_str());
        ++failures;
    }
}

// A small picture with every channel varying, and some alpha.
LinearImage picture(std::uint32_t w, std::uint32_t h) {
    // Red and green run from 0 up to just below 1, and blue is a sine shifted into 0 to 1. The
    // WebP step in main relies on this range when it scales the samples to bytes.
    LinearImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(std::size_t{4} * w * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = image.pixels.data() + 4 * (std::size_t{y} * w + x);
            p[0] = static_cast<float>(x) / static_cast<float>(w);
            p[1] = static_cast<float>(y) / static_cast<float>(h);
            p[2] = 0.5f + 0.5f * std::sin(static_cast<float>(x + y));
            p[3] = 1.0f;
        }
    return image;
}

// One set of capture data for the EXIF seeds and the exported photos, with GPS and lens filled in
// so that those parts of the reader have something to parse too.
PhotoInfo capture() {
    PhotoInfo info;
    info.exposure_time = 1.0 / 125;
    info.f_number = 5.6;
    info.focal_length = 35;
    info.iso = 400;
    info.make = "Orvan";
    info.model = "Seed Camera";
    info.lens = "Seed 35mm";
    info.date_time = "2024:05:01 12:30:00";
    info.gps = GpsPosition{51.5, -0.12, 35.0};
    return info;
}

// Starts from the built-in slide stock and fills in the paper, development, grain curve, curve fix
// and print cast, so that the written file has many more sections for the parser than the slide
// seed.
FilmStock negative_stock() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Seed Negative";
    s.kind = FilmKind::negative;
    s.paper = DEFAULT_PAPER;
    s.development = Development{{{{1.1f, 1.1f, 1.1f}, {1.2f, 1.2f, 1.2f}}},
                                {{{0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}}}};
    // The curve has to exist before the loop below dereferences it to fill its rows.
    s.grain_curve = GrainCurve{};
    for (auto& row : *s.grain_curve) row.fill(1.0f);
    CurveFix fix;
    fix.from = -2;
    fix.to = 2;
    fix.midpoint = {0, 0, 0};
    fix.range = {1, 1, 1};
    fix.red.fill(0.01f);
    s.curve_fix = fix;
    s.print_cast = {0.5f, -0.5f};
    return s;
}

// Names the negative stock by file name and sets camera controls, so the text holds more than a
// default look. The recipe seed packs this look together with that stock.
Look rich_look() {
    Look look;
    look.stock = "Seed Negative.toml";
    look.description = "seed";
    look.params.exposure_ev = 0.5f;
    look.camera = CameraControls{};
    return look;
}

// The pattern is square: pattern_side is both its width and its height, so cfa must hold
// pattern_side squared entries, 4 for a side of 2 and 36 for a side of 6.
testing::DngContent dng(std::uint32_t w, std::uint32_t h, std::uint16_t pattern_side,
                        std::vector<std::uint8_t> cfa) {
    testing::DngContent c;
    c.width = w;
    c.height = h;
    c.cfa_width = c.cfa_height = pattern_side;
    c.cfa = std::move(cfa);
    c.black = 64;
    c.white = 4095;
    c.data.resize(std::size_t{w} * h);
    // Samples stay between the black level 64 and the white level 4095, since the remainder is at
    // most 3999 and the sum at most 4063. Sample 108 gives 64 + 3996 = 4060, and sample 109 wraps
    // round to 64 + 33 = 97.
    for (std::size_t i = 0; i < c.data.size(); ++i)
        c.data[i] = static_cast<std::uint16_t>(64 + (i * 37) % 4000);
    c.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.7};
    c.color_matrix = std::array<double, 9>{0.8, 0.1, 0.1, 0.1, 0.8, 0.1, 0.1, 0.1, 0.8};
    c.exposure_time = std::array<std::uint32_t, 2>{1, 250};
    return c;
}

// Every seed must read back: a seed its reader refuses starts the fuzzer
// nowhere.
void verify(const fs::path& root) {
    // Walks the whole tree, so files left in the folder by an earlier run are checked as well and
    // can make this run fail.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const fs::path& path = entry.path();
        // The folder a file lies in picks its reader, so these names must match the folders main
        // creates. The photo folders have no branch of their own and fall through to the format
        // sniffing below.
        const std::string harness = path.parent_path().filename().string();
        auto whole = files::read_whole(path);
        if (!whole) {
            std::fprintf(stderr, "fuzz-seeds: %s\n", whole.error().c_str());
            ++failures;
            continue;
        }
        const std::span<const std::uint8_t> bytes(whole->data(), whole->size());
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::expected<void, std::string> ok;
        // Reduces results of different types to success or failure. The reader's own message is
        // dropped; the report below gives just the path.
        const auto from = [](const auto& result) -> std::expected<void, std::string> {
            if (result) return {};
            return std::unexpected(std::string("refused"));
        };
        if (harness == "stock_toml")
            ok = from(stock::from_toml(text));
        else if (harness == "look_toml")
            ok = from(Look::from_toml(text));
        else if (harness == "cube")
            ok = from(Lut3d::parse_cube(text));
        else if (harness == "exif")
            ok = from(exif::parse(bytes));
        else if (harness == "recipe") {
            // A JPEG is searched through its segments, other files as text. The text result is
            // wrapped in an optional so that both arms have one type.
            const auto code = path.extension() == ".jpg"
                                  ? recipe::find_in_jpeg(bytes)
                                  : std::optional<std::string>(recipe::find_in_text(text));
            // Finding a code is not enough: it must decode too, and a file without one counts as
            // refused.
            ok = code ? from(recipe::decode(*code)) : from(code);
        } else if (harness == "raw" || harness == "raw_helper") {
            // The buffer is moved into the reader, so bytes and text must not be used after this
            // point in the branch. Opening alone does not pass; the picture has to decode.
            auto file = RawFile::open(std::move(*whole));
            ok = file ? from(file->decode()) : from(file);
        } else if (const auto format = codecs::sniff(bytes)) {
            ok = from(codecs::decode(bytes, *format, false));
        } else {
            ok = std::unexpected(std::string("not a photo"));
        }
        if (!ok) {
            std::fprintf(stderr, "fuzz-seeds: %s does not read back\n", path.c_str());
            ++failures;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: fuzz-seeds FOLDER [STOCKS]\n");
        return 2;
    }
    const fs::path root = argv[1];
    // The folders must exist before the writes and copies below. A new harness needs its name here
    // and, unless its seeds are photos, a branch in verify.
    for (const char* h : {"exif", "look_toml", "stock_toml", "jpeg", "png", "tiff", "webp", "raw",
                          "raw_helper", "recipe", "cube"})
        fs::create_directories(root / h);

    const PhotoInfo info = capture();
    // The same capture data in two wrappings, as an APP1 payload and as a bare TIFF block, since
    // the reader accepts both.
    put(root / "exif" / "app1.bin", exif_app1_payload(info));
    put(root / "exif" / "tiff.bin", exif_tiff_block(info));

    put(root / "stock_toml" / "slide.toml", stock::to_toml(FilmStock::built_in_slide()));
    put(root / "stock_toml" / "negative.toml", stock::to_toml(negative_stock()));
    // Copies stand beside the two generated stocks, and verify reads them too. Overwriting is
    // allowed because copy_file otherwise fails when a second run finds the file already there.
    if (argc == 3)
        for (const auto& entry : fs::directory_iterator(argv[2]))
            if (entry.path().extension() == ".toml")
                fs::copy_file(entry.path(), root / "stock_toml" / entry.path().filename(),
                              fs::copy_options::overwrite_existing);

    for (const auto& [name, look] : {std::pair{"default.toml", Look{}}, {"rich.toml", rich_look()}})
        if (auto text = look.to_toml())
            put(root / "look_toml" / name, *text);
        else
            check(std::unexpected(text.error()));

    // The words before the code make the text search find it inside other text. The code is kept,
    // as the JPEG seed below embeds it again.
    const auto code = recipe::encode(RecipeContent{rich_look(), negative_stock()});
    if (code)
        put(root / "recipe" / "code.txt", "Pasted: " + *code + "\n");
    else
        check(std::unexpected(code.error()));

    put(root / "cube" / "identity.cube", Lut3d::identity(2).to_cube());
    // Adds the title and domain lines to the size and the rows. A size of 2 needs 2 x 2 x 2 = 8
    // rows, with red changing fastest.
    put(root / "cube" / "titled.cube",
        "TITLE \"seed\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n"
        "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");

    const LinearImage small = picture(24, 16);
    // If encoding the recipe failed, the JPEG is written without a code; that failure is already
    // counted, so verify will not run on it.
    check(photo_export::write_photo(small, root / "jpeg" / "seed.jpg",
                                    code ? std::optional<std::string_view>(*code) : std::nullopt,
                                    &info, 90));
    // The same JPEG serves as the recipe seed for the search through segments, so it must be
    // copied after it has been written with the code.
    fs::copy_file(root / "jpeg" / "seed.jpg", root / "recipe" / "seed.jpg",
                  fs::copy_options::overwrite_existing);
    check(photo_export::write_photo(small, root / "png" / "seed.png", std::nullopt, &info, 90));
    check(photo_export::write_photo(small, root / "tiff" / "seed.tif", std::nullopt, &info, 90));
    check(photo_export::write_float_tiff(small, root / "tiff" / "float.tif", &info));

    std::vector<std::uint8_t> rgba(small.pixels.size());
    // Rounds to the nearest byte: blue at the first pixel is 0.5, which gives 127.5 and so 128.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(std::lround(small.pixels[i] * 255.0f));
    for (const bool lossless : {false, true}) {
        std::uint8_t* out = nullptr;
        // The sizes repeat those of the small picture above and must change with it; the stride is
        // 24 x 4 = 96 bytes a row. The encoder allocates out and returns 0 on failure.
        const std::size_t n = lossless ? WebPEncodeLosslessRGBA(rgba.data(), 24, 16, 24 * 4, &out)
                                       : WebPEncodeRGBA(rgba.data(), 24, 16, 24 * 4, 80.0f, &out);
        if (n == 0)
            ++failures;
        else
            put(root / "webp" / (lossless ? "lossless.webp" : "lossy.webp"), std::span(out, n));
        // Freed after put has written the bytes, as the span merely points into the encoder's
        // buffer. After a failure out may still be null, which WebPFree accepts.
        WebPFree(out);
    }

    // Both roads take the same two files, one with a 2x2 pattern and one with a 6x6 pattern of 36
    // entries.
    for (const char* road : {"raw", "raw_helper"}) {
        put(root / road / "bayer.dng", testing::dng_bytes(dng(32, 24, 2, {0, 1, 1, 2})));
        put(root / road / "xtrans.dng",
            testing::dng_bytes(
                dng(48, 48, 6, {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1})));
    }
    if (failures == 0) verify(root);
    return failures == 0 ? 0 : 1;
}
