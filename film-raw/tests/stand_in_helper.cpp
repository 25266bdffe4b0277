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

// A decoded 3 × 2 grey picture, samples 0.1 … 0.6, of `floats` samples.
std::vector<std::uint8_t> grey_picture(std::size_t floats) {
    RawData p;
    p.width = 3, p.height = 2;
    p.layout.kind = SensorLayout::Mono{};
    std::vector<std::uint8_t> out(raw_answer::kSamplesAt + floats * sizeof(float));
    raw_answer::write_decoded_header(p, out);
    for (std::size_t i = 0; i < floats; ++i) {
        const float v = static_cast<float>(i + 1) / 10.0f;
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
