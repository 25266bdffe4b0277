// Recipe codes, with Python's base64, zlib (raw DEFLATE) and tomllib as an
// independent reader and writer of them.

#include "interchange/recipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "film/stock_file.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs a Python script on one input text; its standard output.
std::string python(const std::string& script, const std::string& input) {
    // The process id keeps the names of test programs running at once apart, and the serial those
    // of successive calls. It is raised only in the second name, so both files of one call share a
    // number.
    static int serial = 0;
    const fs::path dir = fs::temp_directory_path();
    const fs::path in = dir / ("orvan-recipe-" + std::to_string(::getpid()) + "-" + std::to_string(serial) + ".in");
    const fs::path py = dir / ("orvan-recipe-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".py");
    // The unnamed stream closes at the end of its statement, so both files are fully written
    // before Python starts.
    std::ofstream(in, std::ios::binary) << input;
    std::ofstream(py, std::ios::binary) << script;
    const auto r = testing_tools::run("python3 " + testing_tools::quoted(py) + " " + testing_tools::quoted(in), true);
    fs::remove(in);
    fs::remove(py);
    // ASSERT works only in functions that return void, so a failed script is recorded here and its
    // output still goes back to the caller.
    EXPECT_EQ(r.code, 0) << r.out;
    return r.out;
}

// A code made by Python from any text: raw DEFLATE at level 9, base64url.
std::string code_of(const std::string& toml, const std::string& prefix = "ORVAN2-") {
    // Window bits of -15 select raw DEFLATE, without zlib's header or checksum. The padding is
    // stripped because decode refuses it. Broken TOML passes through unchanged, which the refusal
    // cases rely on.
    return prefix + python(R"PY(
import base64, sys, zlib
data = open(sys.argv[1], 'rb').read()
c = zlib.compressobj(9, zlib.DEFLATED, -15)
raw = c.compress(data) + c.flush()
sys.stdout.write(base64.urlsafe_b64encode(raw).decode().rstrip('='))
)PY",
                           toml);
}

// What Python reads from one of our codes: the TOML table as JSON.
json table_of(const std::string& code) {
    // The script drops the 7 characters of the prefix and restores the padding Python needs: a
    // body of 10 characters gets -10 mod 4 = 2 signs.
    return json::parse(python(R"PY(
import base64, json, sys, tomllib, zlib
code = open(sys.argv[1]).read()
assert code.startswith('ORVAN2-')
body = code[7:]
raw = base64.urlsafe_b64decode(body + '=' * (-len(body) % 4))
text = zlib.decompress(raw, -15).decode('utf-8')
print(json.dumps(tomllib.loads(text)))
)PY",
                               code));
}

Look sample_look() {
    Look look;
    look.description = "Warm \"evening\"";
    look.group = "Street";
    look.stock = "Street 400";
    look.lut = "warm.cube";
    look.params.exposure_ev = 0.35f;
    look.params.contrast = 1.2f;
    look.params.red.hue = 5;
    look.params.tone_curve = {0, 0.2f, 0.5f, 0.8f, 1};
    CameraControls c;
    c.rating_thirds = 3;
    c.filter = LensFilter::orange;
    look.camera = c;
    return look;
}

FilmStock sample_film() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Chrome 64";
    s.iso = 64;
    s.grain = 0.02f;
    return s;
}

TEST(Base64url, EncodesAndDecodesTheRfcVectors) {
    // The last row splits into the values 62, 63, 62, 63, the two for which base64url writes - and
    // _ where plain base64 has + and /.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
    };
    for (const auto& [bytes, text] : cases) {
        const std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
        EXPECT_EQ(base64url::encode(b), text);
        EXPECT_EQ(base64url::decode(text), b) << text;
    }
    // Leftover low bits of a last group do not matter.
    EXPECT_EQ(base64url::decode("Zh"), base64url::decode("Zg"));
    // Lengths 1 and 5 leave one character over, whose six bits are too few for a byte. The others
    // hold padding, white space, the + and / of plain base64, or bytes outside ASCII.
    for (const char* bad : {"Z", "Zm9vY", "Zg==", "Zg=", " Zg", "Zg\n", "Z+8", "Z/8", "Zm\xc3\xa9"})
        EXPECT_FALSE(base64url::decode(bad)) << bad;
}

TEST(Recipe, DefaultSettingsAreLeftOut) {
    Look plain;
    auto code = recipe::encode({plain, std::nullopt});
    ASSERT_TRUE(code) << code.error();
    EXPECT_TRUE(code->starts_with("ORVAN2-"));
    EXPECT_EQ(table_of(*code), json({{"format", 2}}));

    Look named;
    named.description = "d";
    // A camera with nothing but defaults is still written as a table, because its presence must
    // survive the round trip. With format and description that makes three keys.
    named.camera = CameraControls{};
    const json t = table_of(*recipe::encode({named, std::nullopt}));
    EXPECT_EQ(t.size(), 3u) << t.dump();
    EXPECT_EQ(t["description"], "d");
    EXPECT_TRUE(t["camera"].is_object());
    const auto back = recipe::decode(*recipe::encode({named, std::nullopt}));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->look, named);
}

TEST(Recipe, LookAndFilmRoundTrip) {
    const RecipeContent content{sample_look(), sample_film()};
    const auto code = recipe::encode(content);
    ASSERT_TRUE(code) << code.error();
    const json t = table_of(*code);
    EXPECT_EQ(t["stock"], "Street 400");
    EXPECT_FLOAT_EQ(t["exposure_ev"].get<float>(), 0.35f);
    EXPECT_EQ(t["film"]["name"], "Chrome 64");
    EXPECT_FALSE(t.contains("saturation"));

    // White space around a pasted code is dropped, whereas a space inside the body makes the code
    // damaged.
    const auto back = recipe::decode("\n  " + *code + " \r\n");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, content);
    // The older prefix reads the same body the same way.
    const auto old = recipe::decode("ORVAN1-" + code->substr(7));
    ASSERT_TRUE(old) << old.error();
    EXPECT_EQ(*old, content);
}

TEST(Recipe, CodesWrittenElsewhereDecode) {
    const auto look = recipe::decode(code_of("format = 2\nexposure_ev = -1.5\nstock = \"builtin\"\n"));
    ASSERT_TRUE(look) << look.error();
    EXPECT_EQ(look->look.params.exposure_ev, -1.5f);
    EXPECT_EQ(look->look.stock, "builtin");
    EXPECT_FALSE(look->film);
    // Exactly at the inflate cap is still read.
    const std::string head = "format = 2\ndescription = \"";
    // The closing quote and the newline take 2 bytes, so head, filler and end add up to exactly
    // kMaxInflated.
    const std::string full = head + std::string(recipe::kMaxInflated - head.size() - 2, 'a') + "\"\n";
    ASSERT_EQ(full.size(), recipe::kMaxInflated);
    EXPECT_TRUE(recipe::decode(code_of(full)));
}

TEST(Recipe, Refusals) {
    const std::string damaged = "the recipe code is damaged";
    FilmStock slow_film = sample_film();
    // encode has to accept this film, since its result is dereferenced in the table below; the
    // refusal comes from decode.
    slow_film.iso = 0;
    struct Case {
        std::string code;
        std::string error;  // the whole text, or its start when it ends with "…"
    };
    const std::string head = "format = 2\ndescription = \"";
    // Taking off 1 instead of 2 makes the text one byte longer than kMaxInflated.
    const std::string too_big = head + std::string(recipe::kMaxInflated - head.size() - 1, 'a') + "\"\n";
    // The cut to 9 characters leaves two of the body, a single byte of DEFLATE data. Byte 26 is
    // the 11 bytes of the first line plus the 15 ahead of the bad byte. The last four rows show
    // that a stock or lut name with a parent step, a folder or a drive prefix is refused.
    const Case cases[] = {
        {"", "not a Orvan recipe code"},
        {"ORVAN2", "not a Orvan recipe code"},
        {"orvan2-abcd", "not a Orvan recipe code"},
        {"ORVAN3-abcd", "not a Orvan recipe code"},
        {"ORVAN2-ab cd", damaged},
        {"ORVAN2-abcde", damaged},
        {"ORVAN2-abcd", damaged},
        {"ORVAN2-", damaged},
        {code_of(too_big), damaged},
        {code_of("format = 2\n").substr(0, 9), damaged},
        {code_of("format = 2\ndescription = \"\xff\"\n"), "invalid UTF-8 at byte 26"},
        {code_of("format = \n"), "TOML parse error at line 1, column 10…"},
        {code_of("a = " + std::string(200, '[') + std::string(200, ']') + "\n"), "TOML parse error…"},
        {code_of("film = 3\n"), "film: …"},
        {*recipe::encode({Look{}, slow_film}), "iso must be above 0"},
        {code_of("format = 2\nexposure_ev = \"bright\"\n"), "invalid type: string \"bright\"…"},
        {code_of("format = 2\nstock = \"../../secret\"\n"), damaged},
        {code_of("format = 2\nstock = \"sub/dir.toml\"\n"), damaged},
        {code_of("format = 2\nlut = \"..\"\n"), damaged},
        {code_of("format = 2\nlut = \"C:x.cube\"\n"), damaged},
    };
    for (const Case& c : cases) {
        const auto got = recipe::decode(c.code);
        ASSERT_FALSE(got) << c.code;
        // The ellipsis is three bytes in UTF-8, so 3 are cut off before the start of the message
        // is compared.
        if (c.error.ends_with("…"))
            EXPECT_TRUE(got.error().starts_with(c.error.substr(0, c.error.size() - 3))) << got.error();
        else
            EXPECT_EQ(got.error(), c.error) << c.code;
    }
    // Index 12, counted from 0, is the row with 200 nested brackets; a row inserted before it
    // shifts this number.
    const auto deep = recipe::decode(cases[12].code);
    EXPECT_NE(deep.error().find("recursion limit"), std::string::npos) << deep.error();
}

TEST(Recipe, FoundInText) {
    struct Case {
        std::string text;
        std::optional<std::string> code;
    };
    // A code ends at the first character outside the base64url alphabet, and the earliest prefix
    // in the text wins, not the newest. The literal with the accented letter is split because its
    // hex escape would otherwise take in the c and d.
    const Case cases[] = {
        {"Try ORVAN2-abc_-9Z.", "ORVAN2-abc_-9Z"},
        {"ORVAN1-xyz ORVAN2-abc", "ORVAN1-xyz"},
        {"ORVAN2-abc ORVAN1-xyz", "ORVAN2-abc"},
        {"ORVAN2- then ORVAN1-xyz", std::nullopt},  // the first prefix decides, empty or not
        {"ORVAN2-ab\xc3\xa9" "cd", "ORVAN2-ab"},
        {"ORVAN2-ab\ncd", "ORVAN2-ab"},
        {"no code here", std::nullopt},
        {"ORVAN2", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = recipe::find_in_text(c.text);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.code) << c.text;
    }
}

std::vector<std::uint8_t> segment(std::uint8_t marker, const std::string& payload) {
    std::vector<std::uint8_t> s(4 + payload.size());
    s[0] = 0xFF;
    s[1] = marker;
    // The length is stored high byte first and counts its own two bytes but not the marker: "JFIF"
    // gives 4 + 2 = 6, stored as 00 06. A payload may therefore have at most 65533 bytes.
    s[2] = static_cast<std::uint8_t>((payload.size() + 2) >> 8);
    s[3] = static_cast<std::uint8_t>(payload.size() + 2);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

std::vector<std::uint8_t> jpeg(std::initializer_list<std::vector<std::uint8_t>> segments) {
    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(Recipe, FoundInJpegSegmentsBeforeTheScan) {
    // This is the payload alone, so segment has to add the marker and length around it.
    const auto packet = recipe::xmp_app1("ORVAN2-abc");
    const std::string xmp(packet.begin(), packet.end());
    // The length is passed because the text holds zero bytes, at which a plain C string would end:
    // 4 letters, 2 zeros, 3 characters and a last zero make 10.
    const auto exif = segment(0xE1, std::string("Exif\0\0II*\0", 10));
    EXPECT_EQ(recipe::find_in_jpeg(jpeg({segment(0xE0, "JFIF"), exif, segment(0xE1, xmp)})), "ORVAN2-abc");
    // Invalid UTF-8 around the code is replaced, not fatal.
    EXPECT_EQ(recipe::find_in_jpeg(jpeg({segment(0xE1, "\xff\xfe ORVAN1-q_q \xc3")})), "ORVAN1-q_q");
    // 0xDA opens the scan and ends the walk, so the packet behind it is not reached. The 0xE2
    // segment below holds the same packet but is not APP1, so it is passed over.
    EXPECT_FALSE(recipe::find_in_jpeg(jpeg({segment(0xDA, ""), segment(0xE1, xmp)})));
    EXPECT_FALSE(recipe::find_in_jpeg(jpeg({segment(0xE2, xmp)})));
    // A length that runs past the end stops the walk.
    auto cut = jpeg({segment(0xE1, xmp)});
    // Ten bytes less removes the end marker and the last 8 of the packet. The code's own text is
    // still whole, but the declared length now overruns the data.
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(recipe::find_in_jpeg(cut));
    EXPECT_FALSE(recipe::find_in_jpeg(std::vector<std::uint8_t>{0xFF}));
    EXPECT_FALSE(recipe::find_in_jpeg(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
}

TEST(Recipe, XmpPacketIsOneLineOfStandardXmp) {
    const auto bytes = recipe::xmp_app1("ORVAN2-abc");
    const std::string s(bytes.begin(), bytes.end());
    // The signature has 28 characters and a closing zero byte, which the explicit count of 29
    // keeps in the comparison.
    ASSERT_EQ(s.substr(0, 29), std::string("http://ns.adobe.com/xap/1.0/\0", 29));
    EXPECT_EQ(s.substr(29),
              "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
              "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
              "rdf:about=\"\" xmlns:orvan=\"https://orvan.app/ns/1.0/\" "
              "orvan:Recipe=\"ORVAN2-abc\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>");
    // An XML reader finds the code under the program's namespace.
    const std::string found = python(R"PY(
import sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()[29:]
root = ET.fromstring(data)
d = root.find('{http://www.w3.org/1999/02/22-rdf-syntax-ns#}RDF/{http://www.w3.org/1999/02/22-rdf-syntax-ns#}Description')
sys.stdout.write(d.get('{https://orvan.app/ns/1.0/}Recipe'))
)PY",
                                     s);
    EXPECT_EQ(found, "ORVAN2-abc");
}

}  // namespace
}  // namespace orvan
