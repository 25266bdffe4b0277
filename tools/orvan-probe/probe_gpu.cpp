// `orvan-probe gpu`: opens the GPU edit context as the render thread does
// and prints the adapter's name, the programs built and the limits that
// photos are checked against; `{"error": "…"}` and exit 1 when it fails.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "edit/gpu/editor.h"
#include "probe.h"

namespace orvan::probe {

int gpu(std::span<const std::string_view> args) {
    using nlohmann::ordered_json;
    if (!args.empty()) {
        std::fputs("usage: orvan-probe gpu\n", stderr);
        return 2;
    }
    auto editor = gpu::GpuEditor::create();
    ordered_json j;
    int code = 0;
    if (!editor) {
        j = {{"error", editor.error().message()}};
        code = 1;
    } else {
        const auto labels = editor->program_labels();
        j = {{"adapter", editor->adapter_name()},
             {"label", "GPU: " + editor->adapter_name()},
             {"programs", labels.size()},
             {"programs_listed", gpu::GpuEditor::PROGRAMS},
             {"program_labels", labels},
             {"limits",
              {{"max_texture_2d", editor->limits().max_texture_2d},
               {"max_buffer_size", editor->limits().max_buffer_size}}}};
    }
    const std::string text = j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return code;
}

}  // namespace orvan::probe
