// RAW decoding speed: the demosaics per megapixel, opening a 24-megapixel
// RAW file to its 2048-pixel preview, and what the helper process costs:
// LibRaw's own unpack, the reader in this process and the reader through
// the helper, all on the same file in the same run (the helper's cost is the
// difference of the last two), and the helper's round trip on a file it
// refuses at once; and the whole RAW job (an 8-megapixel DNG through a film
// look to a full-size JPEG, by the probe as a person runs it) beside the
// probe's decode of the same file alone.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "adapter.h"
#include "demosaic/demosaic.h"
#include "demosaic/rcd.h"
#include "demosaic/xtrans.h"
#include "dng_writer.h"
#include "helper_client.h"
#include "parallel.h"
#include "photo/photo.h"
#include "photo/raw.h"
#include "support/whole_file.h"

namespace orvan {
namespace {

const CfaPattern kRggb{2, 2, {0, 1, 1, 2}};
const CfaPattern kXtrans{6, 6, {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1}};

// A mosaic of smooth shapes with some noise, like a photo more than a test card.
std::vector<float> scene(std::size_t w, std::size_t h) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    std::vector<float> s(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(w);
            const float fy = static_cast<float>(y) / static_cast<float>(h);
            const float v = 0.3f + 0.2f * std::sin(12.0f * fx) * std::cos(9.0f * fy) +
                            ((x / 97 + y / 61) % 2 ? 0.25f : 0.0f);
            s[y * w + x] = std::clamp(v + noise(gen), 0.0f, 1.0f);
        }
    return s;
}

void per_megapixel(benchmark::State& state, std::size_t pixels) {
    state.counters["s_per_MP"] = benchmark::Counter(
        static_cast<double>(pixels) / 1e6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Rcd(benchmark::State& state) {
    const std::size_t w = 4000, h = 3000;
    const auto s = scene(w, h);
    for (auto _ : state) benchmark::DoNotOptimize(rcd::demosaic(s, w, h, kRggb));
    per_megapixel(state, w * h);
}
BENCHMARK(BM_Rcd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Xtrans(benchmark::State& state) {
    const std::size_t w = 4000, h = 3000;
    const auto s = scene(w, h);
    for (auto _ : state) benchmark::DoNotOptimize(xtrans::demosaic(s, w, h, kXtrans));
    per_megapixel(state, w * h);
}
BENCHMARK(BM_Xtrans)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tests' Bayer file of w × h, with the scene's samples at 14 bits.
testing::DngContent scene_dng(std::size_t w, std::size_t h) {
    const auto s = scene(w, h);
    testing::DngContent content = testing::bayer_dng(w, h);
    content.black = 512;
    content.white = 16383;
    for (std::size_t i = 0; i < w * h; ++i)
        content.data[i] = static_cast<std::uint16_t>(512.0f + s[i] * 15000.0f);
    content.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.7};
    return content;
}

// A 6000 × 4000 Bayer DNG, written once.
const std::filesystem::path& raw_24mp() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "orvan_raw_bench_24mp.dng";
        testing::write_dng(p, scene_dng(6000, 4000));
        return p;
    }();
    return path;
}

const big::Vector<std::uint8_t>& raw_24mp_bytes() {
    static const big::Vector<std::uint8_t> bytes = *files::read_whole(raw_24mp());
    return bytes;
}

void BM_LibRawUnpack24Mp(benchmark::State& state) {
    const auto& bytes = raw_24mp_bytes();
    for (auto _ : state) {
        adapter::Handle h = nullptr;
        if (adapter::raw_open_buffer(bytes.data(), bytes.size(), &h) != 0 ||
            adapter::raw_unpack(h) != 0) {
            state.SkipWithError("LibRaw could not unpack the file");
            adapter::raw_close(h);
            return;
        }
        adapter::raw_close(h);
    }
}
BENCHMARK(BM_LibRawUnpack24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU seconds of this process's children that have ended.
double children_cpu_seconds() {
    rusage r{};
    ::getrusage(RUSAGE_CHILDREN, &r);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(r.ru_utime) + seconds(r.ru_stime);
}

// raw::decode of the file, as the program opens it (read from the page
// cache), through one reader or the other: the samples are also touched by
// the white-balance gains, as every decode touches them. The CPU time of
// the helpers is counted apart (helper_cpu_ms), since the benchmark's own
// CPU column sees this process only; CPU time is what a busy machine
// disturbs least.
void decode_through(benchmark::State& state, const raw::Backend& backend) {
    const raw::Backend* installed = raw::backend();
    raw::install(&backend);
    const double children_before = children_cpu_seconds();
    for (auto _ : state) {
        auto image = raw::decode(raw_24mp());
        if (!image) {
            state.SkipWithError(image.error().text().c_str());
            break;
        }
        benchmark::DoNotOptimize(image->samples.data());
        state.PauseTiming();
        image = {};
        state.ResumeTiming();
    }
    state.counters["helper_cpu_ms"] = benchmark::Counter(
        (children_cpu_seconds() - children_before) * 1e3, benchmark::Counter::kAvgIterations);
    raw::install(installed);
}

void BM_RawDecodeInProcess24Mp(benchmark::State& state) {
    decode_through(state, raw_helper::kInProcess);
}
BENCHMARK(BM_RawDecodeInProcess24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawDecodeThroughHelper24Mp(benchmark::State& state) {
    decode_through(state, raw_helper::kThroughHelper);
}
BENCHMARK(BM_RawDecodeThroughHelper24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardsticks of what the helper's answer costs: the picture's samples
// (24 megapixels of floats) written once into fresh memory on the pool,
// into a big buffer (huge pages where the system gives them) and into
// fresh shared memory (a memfd, as the helper writes its answer).
constexpr std::size_t kSampleBytes = std::size_t{6000} * 4000 * sizeof(float);

void fill_on_the_pool(std::uint8_t* at) {
    parallel::chunks(kSampleBytes, std::size_t{1} << 21,
                     [&](std::size_t b, std::size_t e) { std::memset(at + b, 1, e - b); });
}

void BM_FreshBigBufferWritten(benchmark::State& state) {
    for (auto _ : state) {
        auto buffer = big::uninitialised<std::uint8_t>(kSampleBytes);
        fill_on_the_pool(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_FreshBigBufferWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreshSharedMemoryWritten(benchmark::State& state) {
    for (auto _ : state) {
        const int fd = ::memfd_create("bench", MFD_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, kSampleBytes) != 0) {
            state.SkipWithError("no shared memory");
            break;
        }
        void* at = ::mmap(nullptr, kSampleBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        fill_on_the_pool(static_cast<std::uint8_t*>(at));
        benchmark::DoNotOptimize(at);
        ::munmap(at, kSampleBytes);
        ::close(fd);
    }
}
BENCHMARK(BM_FreshSharedMemoryWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelperRoundTrip(benchmark::State& state) {
    const std::vector<std::uint8_t> not_raw(4096, 'x');
    for (auto _ : state) benchmark::DoNotOptimize(raw_helper::decode(not_raw));
}
BENCHMARK(BM_HelperRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenRaw24MpToPreview(benchmark::State& state) {
    const auto& path = raw_24mp();
    for (auto _ : state) {
        auto image = load_photo(path);
        if (!image) {
            state.SkipWithError(image.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(image->downscale(2048));
    }
}
BENCHMARK(BM_OpenRaw24MpToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole RAW job. The file: the tests' Bayer DNG, 3504 × 2336 (8.2
// megapixels) at 14 bits, in a folder of its own with the looks: a plain
// film look, and the same with Clarity, Dehaze, halation, grain and the
// print's exposure and diffusion.
struct RawJob {
    std::filesystem::path dir, raw, looks[2];

    RawJob() {
        dir = std::filesystem::temp_directory_path() /
              ("orvan-raw-job-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        raw = dir / "IMG_0001.dng";
        testing::write_dng(raw, scene_dng(3504, 2336));
        const char* texts[] = {
            "format = 2\nstock = \"caravan_400\"\nfilm_amount = 1.0\n",
            "format = 2\nstock = \"caravan_400\"\nfilm_amount = 1.0\nclarity = 0.3\n"
            "dehaze = 0.3\nhalation_amount = 0.6\ngrain_amount = 0.3\nprint_exposure = 0.2\n"
            "print_diffusion = 0.4\n"};
        for (int k = 0; k < 2; ++k) {
            looks[k] = dir / ("look" + std::to_string(k) + ".toml");
            std::FILE* f = std::fopen(looks[k].c_str(), "w");
            std::fputs(texts[k], f);
            std::fclose(f);
        }
    }
    ~RawJob() { std::filesystem::remove_all(dir); }
};

RawJob& raw_job() {
    static RawJob job;
    return job;
}

void run(benchmark::State& state, const std::string& command) {
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
}

// The probe's export of the DNG through look 0 (plain) or 1 (busy).
void BM_RawJobProbe8Mp(benchmark::State& state) {
    const RawJob& job = raw_job();
    const auto out = job.dir / "probe.jpg";
    run(state, std::string("'") + ORVAN_BINARY_DIR + "/tools/orvan-probe/orvan-probe' export '" +
                   job.raw.string() + "' '" + job.looks[state.range(0)].string() + "' '" +
                   out.string() + "' > /dev/null");
}
BENCHMARK(BM_RawJobProbe8Mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: the same process opening the same DNG to its full size and
// writing nothing, so the job's figure reads as what the look and the
// export add to the decode.
void BM_RawJobDecodeOnly8Mp(benchmark::State& state) {
    const RawJob& job = raw_job();
    run(state, std::string("'") + ORVAN_BINARY_DIR + "/tools/orvan-probe/orvan-probe' photo '" +
                   job.raw.string() + "' > /dev/null");
}
BENCHMARK(BM_RawJobDecodeOnly8Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvan
