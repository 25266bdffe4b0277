#include "support/text_file.h"

#include "support/utf8.h"
#include "support/whole_file.h"

namespace orvan::files {

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::string text(bytes->begin(), bytes->end());
    if (!utf8::valid(text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace orvan::files
