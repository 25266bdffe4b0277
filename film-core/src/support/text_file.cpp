#include "support/text_file.h"

#include <cerrno>
#include <cstdio>

#include "support/os_error.h"
#include "support/utf8.h"

namespace orvan::files {

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::unexpected(os_error(errno));
    std::string bytes;
    char buf[65536];
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f);
        bytes.append(buf, got);
        if (got < sizeof buf) {
            if (std::ferror(f)) {
                const int e = errno;
                std::fclose(f);
                return std::unexpected(os_error(e));
            }
            break;
        }
    }
    std::fclose(f);
    if (!utf8::valid(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return bytes;
}

}  // namespace orvan::files
