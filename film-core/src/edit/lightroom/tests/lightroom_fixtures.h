#pragma once
// Lightroom fixtures made at test time: presets and look profiles written by
// exiftool (the few crs: tags it does not know are declared in a config
// file), and profile table payloads written by Python (zlib, the base-85
// alphabet with the first digit least significant, the 4-byte length).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "edit/lightroom/lightroom.h"
#include "tests/photo_tools.h"

namespace orvan::lightroom_fixtures {

// A list item as the settings' number lookup reads it.
inline std::optional<float> number_of(const std::string& item) {
    LightroomSettings s;
    s.insert("N", item);
    return s.number("N");
}

namespace fs = std::filesystem;
using testing_tools::quoted;

// Tags of the crs: namespace the installed exiftool may not know.
inline const std::vector<std::string> kExtraTags = {
    "CurveRefineSaturation", "ColorGradeShadowHue", "ColorGradeShadowSat", "ColorGradeHighlightHue",
    "ColorGradeHighlightSat", "RGBTable", "RGBTableAmount", "LookTable"};
inline const std::vector<std::string> kExtraLists = {"PointColors", "ColorVariance"};

// Makes a table text from a JSON description:
//   {"kind": "look", "divisions": [h, s, v], "version": 1|2, "fill": [shift, sat, val] | "entries": [...],
//    "encoding": 0|1, "min": f, "max": f}
//   {"kind": "rgb", "size": n, "dims": 1|3, "map": "identity"|"invert_red"|"half"|"swap_red_blue",
//    "space": 0..4, "gamma": 0..4, "gamut": 0|1, "min": f, "max": f}
// and for either "declared" (the length written in place of the table's),
// "declared_delta" (added to the table's length) and "cut" (bytes dropped
// from the end before base 85).
inline constexpr const char* kTableScript = R"PY(
import json, struct, sys, zlib
ALPHA = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?`'|()[]{}@%$#"
spec = json.load(open(sys.argv[1]))

def b85(data):
    out = []
    for i in range(0, len(data), 4):
        chunk = data[i:i + 4]
        v = int.from_bytes(chunk, 'little')
        for _ in range(5 if len(chunk) == 4 else len(chunk) + 1):
            out.append(ALPHA[v % 85])
            v //= 85
    return ''.join(out)

def look_table(s):
    h, sat, val = s['divisions']
    version = s.get('version', 1)
    entries = s.get('entries') or [s.get('fill', [0, 1, 1])] * (h * sat * val)
    b = struct.pack('<5I', 0, version, h, sat, val)
    for e in entries:
        b += struct.pack('<3f', *e)
    b += struct.pack('<I', s.get('encoding', 0))
    if version == 2:
        b += struct.pack('<2d', s.get('min', 0), s.get('max', 2))
    return b

MAPS = {
    'identity': lambda c: c,
    'invert_red': lambda c: (1 - c[0], c[1], c[2]),
    'half': lambda c: tuple(x / 2 for x in c),
    'swap_red_blue': lambda c: (c[2], c[1], c[0]),
}

def rgb_table(s):
    n = s['size']
    dims = s.get('dims', 3)
    f = MAPS[s.get('map', 'identity')]
    def identity(i):
        return (i * 65535 + (n - 1) // 2) // (n - 1)
    def stored(colour, index):
        return [(round(v * 65535) - identity(i)) % 65536 for v, i in zip(colour, index)]
    b = struct.pack('<4I', 1, 1, dims, n)
    if dims == 1:
        for e in range(n):
            c = e / (n - 1)
            b += struct.pack('<3H', *stored(f((c, c, c)), (e, e, e)))
    else:
        for r in range(n):
            for g in range(n):
                for bl in range(n):
                    colour = f((r / (n - 1), g / (n - 1), bl / (n - 1)))
                    b += struct.pack('<3H', *stored(colour, (r, g, bl)))
    b += struct.pack('<3I', s.get('space', 0), s.get('gamma', 0), s.get('gamut', 0))
    b += struct.pack('<2d', s.get('min', 0), s.get('max', 1))
    return b

table = look_table(spec) if spec['kind'] == 'look' else rgb_table(spec)
declared = spec.get('declared', len(table) + spec.get('declared_delta', 0))
data = struct.pack('<I', declared) + zlib.compress(table)
if 'cut' in spec:
    data = data[:len(data) - spec['cut']]
sys.stdout.write(b85(data))
)PY";

class LightroomFixtures : public testing_tools::ToolTest {
  protected:
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The table text Python makes from a description.
    std::string table_text(const nlohmann::json& spec) {
        const fs::path py = write("table.py", kTableScript);
        const fs::path in = write("table.json", spec.dump());
        const auto r = testing_tools::run("python3 " + quoted(py) + " " + quoted(in), true);
        EXPECT_EQ(r.code, 0) << r.out;
        return r.out;
    }

    // exiftool's config declaring the tags it may lack, and `tables` (table
    // identifiers) as Table_ tags.
    fs::path exiftool_config(const std::vector<std::string>& tables) {
        std::string cfg = "%Image::ExifTool::UserDefined = (\n    'Image::ExifTool::XMP::crs' => {\n";
        for (const std::string& t : kExtraTags) cfg += "        " + t + " => { },\n";
        for (const std::string& t : kExtraLists) cfg += "        " + t + " => { List => 'Seq' },\n";
        for (const std::string& id : tables) cfg += "        Table_" + id + " => { },\n";
        cfg += "    },\n);\n1;\n";
        return write("exiftool.config", cfg);
    }

    // A new .xmp file written by exiftool from assignments such as
    // "-XMP-crs:Exposure2012=+0.50" (one argument each, no shell quoting).
    fs::path exiftool_xmp(const std::string& name, const std::vector<std::string>& assignments,
                          const std::vector<std::string>& tables = {}) {
        const fs::path cfg = exiftool_config(tables);
        const fs::path out = path(name);
        fs::remove(out);
        std::string args;
        for (const std::string& a : assignments) args += a + "\n";
        args += "-o\n" + out.string() + "\n";
        const fs::path argfile = write(name + ".args", args);
        const auto r = testing_tools::run("exiftool -config " + quoted(cfg) + " -q -@ " + quoted(argfile), true);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(fs::exists(out)) << r.out;
        return out;
    }

    // exiftool's reading of the file's crs: tags, raw values (-n).
    nlohmann::json exiftool_crs(const fs::path& p, const std::vector<std::string>& tables = {}) {
        const fs::path cfg = exiftool_config(tables);
        const auto r = testing_tools::run("exiftool -config " + quoted(cfg) + " -j -n -XMP-crs:all " + quoted(p));
        EXPECT_EQ(r.code, 0) << r.out;
        const auto j = nlohmann::json::parse(r.out, nullptr, false);
        return j.is_array() && !j.empty() ? j[0] : nlohmann::json{};
    }
};

}  // namespace orvan::lightroom_fixtures
