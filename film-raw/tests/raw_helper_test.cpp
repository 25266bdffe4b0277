// The RAW reader through the helper process: the same results as the
// reader in this process, and every way a helper can fail (dying, hanging,
// answering nonsense) ending in a RAW error while this process goes on.
// The failures come from a stand-in helper that misbehaves on request.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "answer.h"
#include "dng_writer.h"
#include "hand_tiff.h"
#include "helper_client.h"
#include "photo/raw.h"
#include "raw_file.h"
#include "support/memory_budget.h"

namespace orvan {
namespace {

using testing::DngContent;

const std::filesystem::path kStandIn =
    std::filesystem::path(ORVAN_BINARY_DIR) / "film-raw" / "orvan-raw-helper-stand-in";

big::Vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

raw_helper::Options stand_in(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return {kStandIn, limit};
}

DngContent bayer(std::uint32_t w, std::uint32_t h) {
    DngContent s = testing::bayer_dng(w, h);
    s.orientation = 6;
    s.model = "Helper Test";
    s.iso = 640;
    return s;
}

// The reader in this process, for comparison.
std::expected<RawData, std::string> decode_here(std::span<const std::uint8_t> bytes) {
    auto file = RawFile::open({bytes.begin(), bytes.end()});
    if (!file) return std::unexpected(file.error());
    return file->decode();
}

// `bytes` written to a scratch file and opened, as the program opens photos.
files::OpenedFile opened(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto path = testing::scratch_path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return std::move(*files::open_whole(path));
}

// The processes whose parent is this one, from /proc.
std::vector<pid_t> children() {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// No child of this process is left, reaped or not, but the spare helper
// waiting for the next call.
void expect_no_children() {
    const pid_t spare = raw_helper::waiting_helper();
    for (pid_t child : children()) EXPECT_EQ(child, spare) << "a helper was left behind";
}

void expect_same(const RawData& there, const RawData& here) {
    EXPECT_EQ(there.samples, here.samples);
    EXPECT_EQ(there.layout, here.layout);
    EXPECT_EQ(there.width, here.width);
    EXPECT_EQ(there.height, here.height);
    EXPECT_EQ(there.camera_multipliers, here.camera_multipliers);
    EXPECT_EQ(there.daylight_multipliers, here.daylight_multipliers);
    EXPECT_EQ(there.colors, here.colors);
    EXPECT_EQ(there.camera_to_srgb, here.camera_to_srgb);
    EXPECT_EQ(there.orientation, here.orientation);
}

TEST(RawHelper, DecodesExactlyAsTheReaderInThisProcess) {
    // A picture of one chunk of rows, and one of many normalised on the pool.
    for (const auto& [w, h] : {std::pair{64u, 48u}, std::pair{2000u, 1500u}}) {
        const auto bytes = testing::dng_bytes(bayer(w, h));
        const auto here = decode_here(bytes);
        ASSERT_TRUE(here.has_value()) << here.error();
        EXPECT_EQ(here->orientation, 6);
        const auto from_file = raw_helper::decode(opened("decode.dng", bytes));
        ASSERT_TRUE(from_file.has_value()) << from_file.error().text();
        expect_same(*from_file, *here);
        const auto from_memory = raw_helper::decode(bytes);
        ASSERT_TRUE(from_memory.has_value()) << from_memory.error();
        expect_same(*from_memory, *here);
    }
    expect_no_children();
}

TEST(RawHelper, GivesThePreviewAndMetadataAsTheReaderInThisProcess) {
    DngContent s = bayer(32, 24);
    const auto jpg = testing::scratch_path("preview.jpg");
    ASSERT_EQ(std::system(("convert -size 16x16 xc:'#446688' '" + jpg.string() + "'").c_str()), 0);
    std::ifstream in(jpg, std::ios::binary);
    s.preview_jpeg.assign(std::istreambuf_iterator<char>(in), {});
    s.orientation = 8;
    const auto bytes = testing::dng_bytes(s);
    const auto file = opened("preview.dng", bytes);
    auto here = RawFile::open(bytes);
    ASSERT_TRUE(here.has_value());
    const auto preview_here = here->preview();
    EXPECT_EQ(raw_helper::preview(file), preview_here);
    EXPECT_EQ(raw_helper::preview(bytes), preview_here);
    ASSERT_TRUE(raw_helper::preview(file).has_value());
    EXPECT_EQ(raw_helper::preview(file)->orientation, 7);
    const auto meta = raw_helper::metadata(file);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta, here->metadata());
    EXPECT_EQ(raw_helper::metadata(bytes), meta);
    EXPECT_EQ(meta->model, "Helper Test");
    EXPECT_EQ(meta->iso, 640.0f);
    // Not a RAW file: the reader's own text, and no preview or metadata.
    EXPECT_EQ(raw_helper::decode(text_bytes("hello")).error(),
              "the file looks incomplete or damaged");
    EXPECT_EQ(raw_helper::preview(text_bytes("hello")), std::nullopt);
    EXPECT_EQ(raw_helper::metadata(text_bytes("hello")), std::nullopt);
}

TEST(RawHelper, TakesTheProgramsMemoryBudget) {
    memory::set_budget(1000);
    const auto r = raw_helper::decode(testing::dng_bytes(bayer(32, 24)));
    memory::set_budget(0);
    EXPECT_EQ(r.error(), "the RAW picture is too large for the available memory: 32 × 24 pixels");
}

struct Misbehaviour {
    const char* name;  // what the stand-in is told to do
    const char* text;  // the decode error
};

class Failing : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(Failing, HelpersGiveTheirErrorAndThisProcessGoesOn) {
    const auto& c = GetParam();
    // Only the hanging helper meets its limit.
    const auto options =
        stand_in(std::string_view(c.name) == "hang" ? std::chrono::milliseconds(300)
                                                    : std::chrono::seconds(30));
    const auto decoded = raw_helper::decode(text_bytes(c.name), options);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.text);
    EXPECT_EQ(raw_helper::preview(text_bytes(c.name), options), std::nullopt);
    EXPECT_EQ(raw_helper::metadata(text_bytes(c.name), options), std::nullopt);
    expect_no_children();
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, Failing,
    ::testing::Values(
        Misbehaviour{"crash", "the RAW decoder stopped unexpectedly"},
        Misbehaviour{"exit", "the RAW decoder stopped unexpectedly"},
        Misbehaviour{"dies_mid_answer", "the RAW decoder stopped unexpectedly"},
        Misbehaviour{"hang", "the RAW decoder took too long and was stopped"},
        Misbehaviour{"silent", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"garbage", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"short_picture", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"long_picture", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"levels_of_another_width", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"bad_text", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"text_then_more", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"preview_turned_nine", "the RAW decoder gave a damaged answer"},
        // Said it answered, then could still change the answer, or left none.
        Misbehaviour{"answered_still_writing", "the RAW decoder gave a damaged answer"},
        Misbehaviour{"answered_without_answer", "the RAW decoder gave a damaged answer"},
        // The reader's own failure passes through as its text.
        Misbehaviour{"text", "a text of the reader"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawHelper, AFileThatCrashesLibRawIsARawErrorAndThisProcessGoesOn) {
    const auto bytes = testing::libraw_crash();
    EXPECT_EQ(raw_helper::decode(bytes).error(), "the file looks incomplete or damaged");
    EXPECT_EQ(raw_helper::preview(bytes), std::nullopt);
    EXPECT_EQ(raw_helper::metadata(bytes), std::nullopt);
    expect_no_children();
}

TEST(RawHelper, AWellFormedAnswerOfTheStandInIsTaken) {
    // Read after the helper ended, read as soon as it said so, and read from
    // a helper that lingers after its word (then ended by the call).
    for (const char* word : {"picture", "answered_picture", "answered_then_hang"}) {
        const auto decoded = raw_helper::decode(text_bytes(word), stand_in());
        ASSERT_TRUE(decoded.has_value()) << word << ": " << decoded.error();
        EXPECT_TRUE(std::holds_alternative<SensorLayout::Mono>(decoded->layout.kind));
        EXPECT_EQ(decoded->samples, (big::Vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
        expect_no_children();
    }
}

TEST(RawHelper, ACallTakesTheSpareAndLeavesTheNextOneWaiting) {
    const auto bytes = testing::dng_bytes(bayer(64, 48));
    raw_helper::start_ahead();
    const pid_t first = raw_helper::waiting_helper();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(raw_helper::decode(bytes).has_value());
    const pid_t second = raw_helper::waiting_helper();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    // The spare did the call and was reaped: no such process is left.
    EXPECT_EQ(::kill(first, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    expect_no_children();
}

TEST(RawHelper, ASpareThatDiedWhileItWaitedIsReplaced) {
    const auto bytes = testing::dng_bytes(bayer(64, 48));
    raw_helper::start_ahead();
    const pid_t spare = raw_helper::waiting_helper();
    ASSERT_GT(spare, 0);
    ASSERT_EQ(::kill(spare, SIGKILL), 0);
    const auto decoded = raw_helper::decode(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->samples, decode_here(bytes)->samples);
    expect_no_children();
}

TEST(RawHelper, AHelperKilledAtTheTimeLimitMidDecodeGivesTheError) {
    const auto bytes = testing::dng_bytes(bayer(2000, 1500));
    const auto r = raw_helper::decode(bytes, {{}, std::chrono::milliseconds(1)});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "the RAW decoder took too long and was stopped");
    expect_no_children();
    // The next call runs as usual.
    EXPECT_TRUE(raw_helper::decode(bytes).has_value());
}

TEST(RawHelper, AMissingHelperCannotStart) {
    const auto r = raw_helper::decode(text_bytes("x"), {"/nonexistent/orvan-raw-helper", {}});
    EXPECT_EQ(r.error(), "could not start the RAW decoder: No such file or directory (os error 2)");
}

TEST(RawHelper, ManyCallsAtOnceEachGetTheirOwnAnswer) {
    std::vector<big::Vector<std::uint8_t>> files;
    for (std::uint32_t k = 0; k < 8; ++k)
        files.push_back(testing::dng_bytes(bayer(40 + 2 * k, 30)));
    std::vector<std::expected<RawData, std::string>> got(files.size());
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < files.size(); ++k)
        threads.emplace_back([&, k] { got[k] = raw_helper::decode(files[k]); });
    for (auto& t : threads) t.join();
    for (std::size_t k = 0; k < files.size(); ++k) {
        ASSERT_TRUE(got[k].has_value()) << got[k].error();
        EXPECT_EQ(got[k]->width, 40 + 2 * k);
        EXPECT_EQ(got[k]->samples, decode_here(files[k])->samples);
    }
    expect_no_children();
}

TEST(RawHelper, TheProgramsRoadGoesThroughTheHelper) {
    EXPECT_EQ(raw::backend(), &raw_helper::kThroughHelper);
}

}  // namespace
}  // namespace orvan
