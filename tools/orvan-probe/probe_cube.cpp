// `orvan-probe cube FILE [R G B]`: reads a LUT file as the look library does
// and prints its size, title and domain, and with a colour the sampled
// result; or {"error": "<text>"} with exit code 1.

#include <charconv>
#include <cstdio>
#include <string>

#include "interchange/lut.h"
#include "probe.h"
#include "probe_output.h"

namespace orvan::probe {

int cube(std::span<const std::string_view> args) {
    if (args.size() != 1 && args.size() != 4) {
        std::fputs("usage: orvan-probe cube FILE [R G B]\n", stderr);
        return 2;
    }
    std::optional<Rgb> colour;
    if (args.size() == 4) {
        Rgb c{};
        for (int i = 0; i < 3; ++i) {
            const std::string_view t = args[1 + i];
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), c[i]);
            if (ec != std::errc{} || end != t.data() + t.size() || t.empty())
                return fail("not a number: " + std::string(t));
        }
        colour = c;
    }
    const auto lut = Lut3d::load(std::string(args[0]));
    if (!lut) return fail(of_file(lut.error().text(), std::string(args[0])));
    nlohmann::ordered_json j = {{"size", lut->size()},
                                {"title", lut->title() ? nlohmann::ordered_json(*lut->title()) : nullptr},
                                {"domain_min", lut->domain_min()},
                                {"domain_max", lut->domain_max()}};
    if (colour) j["sample"] = lut->sample(*colour);
    return emit(j, 0);
}

}  // namespace orvan::probe
