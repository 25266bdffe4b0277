// A stand-in for orvan-raw-helper that misbehaves as the "file" it is fed
// asks: its first word names what it does. The tests of the helper's client
// start it in place of the real helper.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "answer.h"

namespace {

using namespace orvan;

void put(const std::vector<std::uint8_t>& bytes) {
    if (::write(4, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(9);
}

// A decoded 3 × 2 grey picture of `samples` 16-bit samples 100, 200, …
// between a black of 0 and a white of 1000, its levels for rows of
// `levels_width`.
std::vector<std::uint8_t> grey_picture(std::size_t samples, std::uint32_t levels_width = 3) {
    RawData p;
    p.width = 3, p.height = 2;
    p.layout.kind = SensorLayout::Mono{};
    adapter::Levels levels{};
    levels.width = levels_width, levels.samples_per_pixel = 1, levels.layout = 2;
    for (float& w : levels.white) w = 1000.0f;
    std::vector<std::uint8_t> out(raw_answer::kSamplesAt + samples * sizeof(std::uint16_t));
    raw_answer::write_decoded_header(p, levels, out);
    for (std::size_t i = 0; i < samples; ++i) {
        const auto v = static_cast<std::uint16_t>(100 * (i + 1));
        std::memcpy(out.data() + raw_answer::kSamplesAt + i * sizeof v, &v, sizeof v);
    }
    return out;
}

}  // namespace

int main() {
    char word[32] = {};
    if (::pread(3, word, sizeof word - 1, 0) < 0) return 8;
    const std::string what(word, std::strcspn(word, " \n"));
    if (what == "crash") ::raise(SIGSEGV);
    if (what == "hang")
        for (;;) ::pause();
    if (what == "exit") return 3;
    if (what == "silent") return 0;
    if (what == "garbage") put({0xde, 0xad, 0xbe, 0xef, 1, 2, 3});
    if (what == "picture") put(grey_picture(6));
    if (what == "short_picture") put(grey_picture(5));
    if (what == "long_picture") put(grey_picture(7));
    if (what == "levels_of_another_width") put(grey_picture(6, 4));
    if (what == "bad_text") put(raw_answer::failed("caf\xC3"));
    if (what == "text") put(raw_answer::failed("a text of the reader"));
    if (what == "text_then_more") {
        auto bytes = raw_answer::failed("a text of the reader");
        bytes.push_back(0);
        put(bytes);
    }
    if (what == "dies_mid_answer") {
        const auto bytes = grey_picture(6);
        put({bytes.begin(), bytes.begin() + 100});
        ::raise(SIGKILL);
    }
    if (what == "preview_turned_nine") {
        auto bytes = raw_answer::preview(RawPreview{{0xFF, 0xD8}, 0});
        bytes[8] = 9;  // the orientation code, just after magic and kind
        put(bytes);
    }
    return 0;
}
