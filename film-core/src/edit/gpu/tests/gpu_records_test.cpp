// The byte records the shaders read: every member's offset as GL reports it
// for the shaders' std140 declarations equals its offset in the C++ record,
// and the records are filled as the film and the spots say.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <map>

#include "edit/gpu/records.h"
#include "film/print.h"
#include "film/stock.h"
#include "gpu_fixture.h"

namespace orvan::gpu {
namespace {

using Offsets = std::map<std::string, std::size_t>;

// Returns the byte offset GL gives each member of the named blocks. It links a small compute
// program around the declarations and queries it without ever dispatching it. The `uses` text is
// assigned to a vec4, so it must be a vec4 expression; it reads the block under test so that the
// entry point really refers to it.
Offsets gl_offsets(const std::string& declarations, const std::string& uses,
                   std::initializer_list<const char*> blocks, const std::string& module = "") {
    auto context = Context::open();
    EXPECT_TRUE(context);
    Context& gl = **context;
    // With a module name, that module's own text declares the blocks, so such callers pass empty
    // declarations. Without one, the caller declares the block itself over a struct the module
    // text provides.
    std::string body = module.empty() ? module_text(ModuleInfo{"probe", {}}).value()
                                      : module_text(*find_module(module)).value();
    // The main function is guarded by ENTRY_probe, which must match the entry name handed to
    // program_text below. Renaming one without the other leaves the program without an entry
    // point.
    body += "\n" + declarations +
            "\nlayout(std430, binding = 7) buffer Out { vec4 sink[]; };\n"
            "#ifdef ENTRY_probe\nlayout(local_size_x = 1) in;\nvoid main() { sink[0] = " +
            uses + "; }\n#endif\n";
    auto program = gl.program("probe", program_text(body, "probe"));
    // The fatal ASSERT macros need a void function, so this is an EXPECT followed by an early
    // return. The empty map still fails the caller: a whole-map comparison differs, and at()
    // throws, which gtest reports.
    EXPECT_TRUE(program) << (program ? "" : program.error().message());
    Offsets out;
    if (!program) return out;
    // All blocks share one map keyed by GL's member name, so two blocks with equal member names
    // would overwrite each other.
    for (const char* block : blocks)
        for (const auto& m : gl.block_offsets(*program, block)) out[m.name] = m.offset;
    return out;
}

// Expected offsets: "name" or "name[n]" entries of 16-byte steps.
void add(Offsets& o, const std::string& name, std::size_t offset, std::size_t count = 0,
         std::size_t step = 16) {
    // A count of 0 means a plain member with no index in its name, not an empty array.
    if (count == 0) {
        o[name] = offset;
        return;
    }
    // For film.interlayer at 192 with a count of 3 this adds [0] at 192, [1] at 208 and [2] at
    // 224. The default step is 16 because std140 rounds array strides up to the size of a vec4.
    for (std::size_t k = 0; k < count; ++k) o[name + "[" + std::to_string(k) + "]"] = offset + k * step;
}

// Whole maps are compared, so a member added, removed or renamed on one side fails just as a moved
// one does.
TEST(GpuRecords, FrameOffsetsAreTheShadersOwn) {
    Offsets expected;
    const char* names[] = {"size", "lut_info", "lut_min", "lut_max", "halation", "effects", "early", "late", "late_size"};
    const std::size_t offsets[] = {offsetof(GpuFrame, size),     offsetof(GpuFrame, lut_info),
                                   offsetof(GpuFrame, lut_min),  offsetof(GpuFrame, lut_max),
                                   offsetof(GpuFrame, halation), offsetof(GpuFrame, effects),
                                   offsetof(GpuFrame, early),    offsetof(GpuFrame, late),
                                   offsetof(GpuFrame, late_size)};
    for (std::size_t i = 0; i < std::size(names); ++i) add(expected, std::string("frame.") + names[i], offsets[i]);
    // GL reports each of these under a single name, so they are added without an index although
    // the C++ side holds columns. Nine 16-byte members come before late_to, hence 144, and three
    // columns of 16 bytes put late_back at 192.
    add(expected, "frame.late_to", offsetof(GpuFrame, late_to));
    add(expected, "frame.late_back", offsetof(GpuFrame, late_back));
    EXPECT_EQ(offsetof(GpuFrame, late_to), 144u);
    EXPECT_EQ(offsetof(GpuFrame, late_back), 192u);
    EXPECT_EQ(gl_offsets("layout(std140, binding = 1) uniform FrameBlock { Frame frame; };",
                         "frame.size", {"FrameBlock"}),
              expected);
}

TEST(GpuRecords, FilmOffsetsAreTheShadersOwn) {
    Offsets expected;
    // Each curve takes 32 bytes, a and then b 16 bytes later: film.layers[2].b lies 2 * 32 + 16 =
    // 80 bytes past the start of the layers.
    for (std::size_t l = 0; l < 3; ++l) {
        const auto i = std::to_string(l);
        add(expected, "film.layers[" + i + "].a", offsetof(GpuFilm, layers) + 32 * l);
        add(expected, "film.layers[" + i + "].b", offsetof(GpuFilm, layers) + 32 * l + 16);
        add(expected, "film.paper[" + i + "].a", offsetof(GpuFilm, paper) + 32 * l);
        add(expected, "film.paper[" + i + "].b", offsetof(GpuFilm, paper) + 32 * l + 16);
    }
    add(expected, "film.interlayer", offsetof(GpuFilm, interlayer), 3);
    add(expected, "film.lights", offsetof(GpuFilm, lights));
    add(expected, "film.settings", offsetof(GpuFilm, settings));
    add(expected, "film.sensitivity", offsetof(GpuFilm, sensitivity), 3);
    add(expected, "film.table_low", offsetof(GpuFilm, table_low));
    add(expected, "film.table_high", offsetof(GpuFilm, table_high));
    add(expected, "film.grain_curve", offsetof(GpuFilm, grain_curve), 6);
    add(expected, "film.light", offsetof(GpuFilm, light), 243);
    add(expected, "film.more", offsetof(GpuFilm, more));
    add(expected, "film.scan_colours", offsetof(GpuFilm, scan_colours), 3);
    add(expected, "film.curve_fix", offsetof(GpuFilm, curve_fix), 24);
    add(expected, "film.curve_fix_at", offsetof(GpuFilm, curve_fix_at), 3);
    // The table's offsets.
    EXPECT_EQ(offsetof(GpuFilm, interlayer), 192u);
    EXPECT_EQ(offsetof(GpuFilm, table_low), 320u);
    // The fixed numbers catch a change made to both sides at once, which the comparison with GL
    // would accept. They follow from the array lengths: light starts at 448 and 243 steps of 16
    // end at 4336, where more begins.
    EXPECT_EQ(offsetof(GpuFilm, light), 448u);
    EXPECT_EQ(offsetof(GpuFilm, more), 4336u);
    EXPECT_EQ(offsetof(GpuFilm, curve_fix), 4400u);
    // 24 entries of 16 bytes are 384, and 4400 + 384 = 4784.
    EXPECT_EQ(offsetof(GpuFilm, curve_fix_at), 4784u);
    EXPECT_EQ(gl_offsets("layout(std140, binding = 2) uniform FilmBlock { Film film; };", "film.more",
                         {"FilmBlock"}),
              expected);
}

TEST(GpuRecords, EditParamsOffsetsAreTheCpuRecordsOwn) {
    const Offsets gl = gl_offsets("layout(std140, binding = 0) uniform ParamsBlock { EditParams params; };",
                                  "vec4(params.exposure_ev)", {"ParamsBlock"});
    // Spot checks of the table's anchors, then every scalar field by its
    // position in the CPU record (the GLSL struct lists the same fields).
    EXPECT_EQ(gl.at("params.bands[0]"), 96u);
    EXPECT_EQ(gl.at("params._parametric_0"), 320u);
    EXPECT_EQ(gl.at("params.metered_ev"), 348u);
    EXPECT_EQ(gl.at("params._curves[0]"), 352u);
    EXPECT_EQ(gl.at("params.vibrance"), 928u);
    EXPECT_EQ(gl.at("params.point_colors[0].pick"), 1200u);
    // One point colour spans 80 bytes and its luminance range starts 64 bytes in, so the last
    // slot's is at 1200 + 560 + 64 = 1824.
    EXPECT_EQ(gl.at("params.point_colors[7].luminance_range"), 1200u + 7 * 80 + 64);
    // Fields without a counterpart of the same name are skipped in the loop, so the two counts
    // guard against silent gaps: a value field newly missing from the shader struct breaks the sum
    // checked after it.
    std::size_t compared = 0, values = 0;
    for (const auto& f : EditParams::fields()) {
        if (f.kind != FieldKind::value) continue;
        ++values;
        const auto it = gl.find("params." + std::string(f.key));
        if (it == gl.end()) continue;  // the tone-curve panel's fields carry other names there
        EXPECT_EQ(it->second, f.offset) << f.key;
        ++compared;
    }
    // Only the seven parametric values are named otherwise in the shaders.
    EXPECT_EQ(compared + 7, values);
    // The loop cannot match the tone curve by key, so its first value is checked here under the
    // shader's name.
    EXPECT_EQ(gl.at("params.curve_0"), offsetof(EditParams, tone_curve));
    EXPECT_EQ(gl.at("params.diffusion_warmth"), offsetof(EditParams, diffusion_warmth));
}

// These blocks are declared inside the modules themselves, so the offsets come from the
// declarations the real passes use.
TEST(GpuRecords, PassRecordOffsetsAreTheShadersOwn) {
    const Offsets spots = gl_offsets("", "vec4(spots[1].heal + float(count))", {"Spots"}, "spots");
    EXPECT_EQ(spots.at("count"), 0u);
    EXPECT_EQ(spots.at("spots[0].centre"), offsetof(GpuSpots, spots));
    // The last spot is checked as well as the first, since a wrong stride grows with the index: at
    // 32 bytes each, spot 255 starts 8160 bytes into the array.
    EXPECT_EQ(spots.at("spots[255].heal"), offsetof(GpuSpots, spots) + 255 * 32 + offsetof(GpuSpot, heal));
    // The shader has one two-part origin where the C++ record has separate floats, so the first of
    // them marks the place. The map and picture sizes below work the same way.
    EXPECT_EQ(spots.at("spots[3].origin"), offsetof(GpuSpots, spots) + 3 * 32 + offsetof(GpuSpot, origin_x));
    const Offsets lens = gl_offsets("", "lens.place", {"LensBlock"}, "lens");
    EXPECT_EQ(lens.at("lens.place"), 0u);
    const Offsets local = gl_offsets("", "vec4(local.map_size, local.size)", {"LocalBlock"}, "masks");
    EXPECT_EQ(local.at("local.map_size"), offsetof(GpuLocal, map_width));
    EXPECT_EQ(local.at("local.size"), offsetof(GpuLocal, width));
    const Offsets display = gl_offsets("", "vec4(options.clip_low + float(options.clipping))",
                                       {"DisplayOptions"}, "display");
    // The shader reads these through the instance name options, but GL reports members of a named
    // block instance under the block's own name.
    EXPECT_EQ(display.at("DisplayOptions.clipping"), offsetof(DisplayOptions, clipping));
    EXPECT_EQ(display.at("DisplayOptions.clip_high"), offsetof(DisplayOptions, clip_high));
    EXPECT_EQ(display.at("DisplayOptions.clip_low"), offsetof(DisplayOptions, clip_low));
}

TEST(GpuRecords, FilmLightRecordOffsetsAreTheShadersOwn) {
    const Offsets kernel = gl_offsets("", "kernel.weights[143] + float(kernel.radius)", {"KernelBlock"}, "layer spread");
    EXPECT_EQ(kernel.at("kernel.radius"), offsetof(GpuKernel, radius));
    EXPECT_EQ(kernel.at("kernel.weights[0]"), offsetof(GpuKernel, weights));
    // Index 143 is the last tap the record keeps, so this covers the far end of the array.
    EXPECT_EQ(kernel.at("kernel.weights[143]"), offsetof(GpuKernel, weights) + 143 * 16);
    const Offsets halo = gl_offsets("", "halo.weights[72] + float(halo.factor) + params.exposure_ev",
                                    {"HaloBlock"}, "halo");
    EXPECT_EQ(halo.at("halo.factor"), offsetof(GpuHalo, factor));
    EXPECT_EQ(halo.at("halo.weights[0]"), offsetof(GpuHalo, weights));
    // The 17 × 17 halo weights are packed four to a vec4: 289 floats need 73 of them, the last at
    // index 72.
    EXPECT_EQ(halo.at("halo.weights[72]"), offsetof(GpuHalo, weights) + 72 * 16);
    const Offsets scan = gl_offsets("", "vec4(plan.sharp_on, plan.sharp_weight, plan.mist_on, plan.mist_share)",
                                    {"ScanBlock"}, "scan");
    EXPECT_EQ(scan.at("plan.sharp_weight"), offsetof(GpuScan, sharp_weight));
    EXPECT_EQ(scan.at("plan.mist_share"), offsetof(GpuScan, mist_share));
}

TEST(GpuRecords, TheHaloAndKernelRecordsPackTheirTables) {
    const halation::Halo halo = halation::Halo::make(900, 2048);
    const GpuHalo g = GpuHalo::of(halo);
    EXPECT_EQ(g.factor, halo.factor);
    // The square table is flattened row by row: row 3, column 5 lands at 17 * 3 + 5 = 56, and the
    // last weight at 16 * 17 + 16 = 288.
    EXPECT_EQ(g.weights[17 * 3 + 5], halo.weights[3][5]);
    EXPECT_EQ(g.weights[288], halo.weights[16][16]);
    // 73 vec4s hold 292 floats, so the three after the last weight are padding and must be zero.
    EXPECT_EQ(g.weights[289], 0.0f);
    spread::RgbKernel many;
    many.taps.assign(200, {0.1f, 0.2f, 0.3f});
    many.taps[143] = {1, 2, 3};
    const GpuKernel k = GpuKernel::of(many);
    // 200 taps would mean a radius of 199, but the record stops at 143. The centre counts as tap
    // 0, which is why a single tap gives radius 0 below.
    EXPECT_EQ(k.radius, 143u);
    EXPECT_EQ(k.weights[143], (Vec4{1, 2, 3, 0}));
    EXPECT_EQ(GpuKernel::of(spread::RgbKernel{{{0.5f, 0.5f, 0.5f}}}).radius, 0u);
}

TEST(GpuRecords, APlainFrameHasNoLutNoProfileAndIdentityMatrices) {
    const GpuFrame f = GpuFrame::plain(300, 400);
    // The third value is half the diagonal: a 300 × 400 picture has a diagonal of 500, so 250. The
    // fourth is 2048 / 400 = 5.12.
    EXPECT_EQ(f.size, (Vec4{300, 400, 250, 2048.0f / 400}));
    EXPECT_EQ(f.lut_info, (Vec4{1, 0, 0, 0}));
    EXPECT_EQ(f.lut_min, (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(f.lut_max, (Vec4{1, 1, 1, 0}));
    EXPECT_EQ(f.early, Vec4{});
    EXPECT_EQ(f.late, Vec4{});
    for (std::size_t c = 0; c < 3; ++c) {
        Vec4 column{};
        column[c] = 1;
        EXPECT_EQ(f.late_to[c], column);
        EXPECT_EQ(f.late_back[c], column);
    }
}

TEST(GpuRecords, AFrameWithALut) {
    std::vector<Rgb> entries(27);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {0.1f * i, 0.5f, 1.0f - 0.01f * i};
    const auto lut = Lut3d::from_data(3, entries);
    ASSERT_TRUE(lut);
    const GpuFrame f = GpuFrame::with_lut(10, 20, &*lut);
    // The first value is the table's edge length and the second says that a LUT is present. A null
    // LUT must give the same values as a plain frame, as checked last.
    EXPECT_EQ(f.lut_info, (Vec4{3, 1, 0, 0}));
    EXPECT_EQ(f.lut_max, (Vec4{1, 1, 1, 0}));
    EXPECT_EQ(f.late_to, GpuFrame::plain(10, 20).late_to);
    EXPECT_EQ(GpuFrame::with_lut(10, 20, nullptr).lut_info, (Vec4{1, 0, 0, 0}));
}

TEST(GpuRecords, TheLutKeyChangesWithOneBit) {
    const Lut3d a = Lut3d::identity(4);
    std::vector<Rgb> entries(a.entries().begin(), a.entries().end());
    // The key depends on the contents alone: a second table built from copied entries gets the
    // same key.
    EXPECT_EQ(lut_key(a), lut_key(*Lut3d::from_data(4, entries)));
    // nextafter moves one channel by the smallest step a float can make, so a key made from
    // rounded values would miss it.
    entries[17][1] = std::nextafter(entries[17][1], 2.0f);
    EXPECT_NE(lut_key(a), lut_key(*Lut3d::from_data(4, entries)));
    EXPECT_NE(lut_key(Lut3d::identity(2)), lut_key(Lut3d::identity(3)));
    // FNV-1a over the words: the size-2 identity by hand.
    const Lut3d two = Lut3d::identity(2);
    // The size goes in first, then each channel's bit pattern as one 32-bit word rather than byte
    // by byte. Changing the order or the word size changes every key.
    std::uint64_t h = (0xcbf29ce484222325ull ^ 2u) * 0x100000001b3ull;
    for (const auto& e : two.entries())
        for (float c : e) h = (h ^ std::bit_cast<std::uint32_t>(c)) * 0x100000001b3ull;
    EXPECT_EQ(lut_key(two), h);
    const auto texels = lut_texels(Lut3d::identity(2));
    ASSERT_EQ(texels.size(), 32u);
    // Eight entries of four floats make 32. The second texel is pure red with alpha 1, which shows
    // that red runs fastest.
    EXPECT_EQ((std::vector<float>(texels.begin() + 4, texels.begin() + 8)), (std::vector<float>{1, 0, 0, 1}));
}

TEST(GpuRecords, ASlideWithoutPrint) {
    Film film = Film::prepare(FilmStock::built_in_slide(), 0);
    film.print.reset();
    const GpuFilm g = GpuFilm::of(film);
    EXPECT_EQ(g.settings[0], 0.0f);
    // Without a print the paper curves repeat the film's own layers, so the record holds no unset
    // curves.
    for (std::size_t l = 0; l < 3; ++l) {
        EXPECT_EQ(g.paper[l].a, g.layers[l].a);
        EXPECT_EQ(g.paper[l].b, g.layers[l].b);
    }
    EXPECT_EQ(g.lights, Vec4{});
    EXPECT_EQ(g.more, (Vec4{1, film.stock.grain_cloud, 0, 0}));
    EXPECT_EQ(g.table_low, Vec4{});
    EXPECT_EQ(g.table_high, (Vec4{1, 1, 1, 0}));
    EXPECT_EQ(g.settings[3], 0.0f);  // identity interlayer
    // -1 marks a stock without a grain curve, as 0 could be a real value.
    for (const auto& v : g.grain_curve) EXPECT_EQ(v, (Vec4{-1, -1, -1, -1}));
    EXPECT_EQ(g.curve_fix_at[0], (Vec4{0, 1, 0, 0}));
    EXPECT_EQ(g.curve_fix_at[2], (Vec4{1, 1, 1, 1}));
}

TEST(GpuRecords, ANegativeOnPaperCarriesItsPrint) {
    FilmStock stock = FilmStock::built_in_slide();
    stock.kind = FilmKind::negative;
    stock.interlayer = {{{1, -0.1f, 0}, {0, 1, 0}, {0, 0, 1}}};
    stock.sensitivity = {{{0.9f, 0.1f, 0}, {0, 1, 0}, {0, 0, 1}}};
    stock.grain_curve = GrainCurve{};
    (*stock.grain_curve)[2][7] = 0.5f;
    Film film = Film::prepare(stock, 0);
    film.print = Print::for_negative(stock, DEFAULT_PAPER);
    film.print->colours = print::SCAN_COLOURS;
    const GpuFilm g = GpuFilm::of(film);
    EXPECT_EQ(g.settings[0], 1.0f);
    EXPECT_EQ(g.settings[3], 1.0f);
    EXPECT_EQ(g.table_high[3], 1.0f);
    EXPECT_EQ(g.interlayer[0], (Vec4{1, -0.1f, 0, 0}));
    // Each layer has eight values in two vec4s, so layer 2, value 7 lands in vec4 2 * 2 + 7 / 4 =
    // 5, part 7 % 4 = 3.
    EXPECT_EQ(g.grain_curve[5][3], 0.5f);
    EXPECT_EQ(g.more[3], 1.0f);
    EXPECT_EQ(g.scan_colours[1], (Vec4{0.08f, 0.80f, 0.12f, 0}));
    for (std::size_t l = 0; l < 3; ++l) {
        const auto& c = film.print->paper().layer(l);
        EXPECT_EQ(g.paper[l].a, (Vec4{c.dmin, c.dmax, c.gamma, c.midpoint}));
        EXPECT_EQ(g.paper[l].b[2], print::grey_exposure(c));
    }
    film.print->without_print = true;
    // The first setting has three states: 0 without a print, 1 with one, and 2 when the print is
    // there but marked without_print.
    EXPECT_EQ(GpuFilm::of(film).settings[0], 2.0f);
}

TEST(GpuRecords, GreyExposureEndsOfTheSearch) {
    // dmax − dmin under 0.75 never reaches dmin + 0.75: the search ends at 10.
    const ChannelCurve thin{0.1f, 0.6f, 2, 0, 0.2f, 0.2f};
    EXPECT_FLOAT_EQ(paper_curves_with_grey({thin, thin, thin})[0].b[2], 10.0f);
}

TEST(GpuRecords, SpotsBeyondTheLimitAreDropped) {
    std::vector<GpuSpot> placed(300);
    // Each radius is its index plus one, so the checks show which spots were kept: the first 256,
    // in order.
    for (std::size_t i = 0; i < placed.size(); ++i) placed[i].radius = static_cast<float>(i + 1);
    const GpuSpots s = GpuSpots::of(placed);
    EXPECT_EQ(s.count, 256u);
    EXPECT_EQ(s.spots[255].radius, 256.0f);
    const GpuSpots few = GpuSpots::of(std::span(placed).first(2));
    EXPECT_EQ(few.count, 2u);
    // Places past the count hold default spots, so equal lists give equal records.
    EXPECT_EQ(few.spots[2], GpuSpot{});
}

}  // namespace
}  // namespace orvan::gpu
