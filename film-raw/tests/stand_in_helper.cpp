// A stand-in for orvan-raw-helper that misbehaves as the "file" it is fed
// asks: its first word names what it does. The tests of the helper's client
// start it in place of the real helper; it takes its request as the real one
// does, and says it answered only where that word is named.

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "answer.h"
#include "request.h"

namespace {

using namespace orvan;

int output = -1;

void put(const std::vector<std::uint8_t>& bytes) {
    if (::write(output, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(9);
}

void say_answered() {
    if (!raw_request::send_word(raw_request::kSocket, raw_request::Word::answered)) _exit(9);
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
    const auto request = raw_request::receive(raw_request::kSocket);
    if (!request || !raw_request::send_word(raw_request::kSocket, raw_request::Word::taken))
        return 7;
    output = request->output;
    char word[32] = {};
    if (::pread(request->input, word, sizeof word - 1, 0) < 0) return 8;
    const std::string what(word, std::strcspn(word, " \n"));
    if (what == "crash") ::raise(SIGSEGV);
    if (what == "hang")
        for (;;) ::pause();
    if (what == "exit") return 3;
    if (what == "silent") return 0;
    if (what == "garbage") put({0xde, 0xad, 0xbe, 0xef, 1, 2, 3});
    if (what == "picture") put(grey_picture(6));
    if (what == "answered_picture") {
        put(grey_picture(6));
        say_answered();
    }
    if (what == "answered_then_hang") {
        put(grey_picture(6));
        say_answered();
        for (;;) ::pause();
    }
    // Says it answered while it can still write the answer.
    if (what == "answered_still_writing") {
        const auto bytes = grey_picture(6);
        put(bytes);
        void* at = ::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, output, 0);
        if (at == MAP_FAILED) return 6;
        say_answered();
        for (;;) ::pause();
    }
    if (what == "answered_without_answer") {
        say_answered();
        for (;;) ::pause();
    }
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
