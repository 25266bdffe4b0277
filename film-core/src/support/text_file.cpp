#include "support/text_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace orvan::files {

bool is_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    const auto os_error = [](int e) {
        return fmt::format("{} (os error {})", std::strerror(e), e);
    };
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
    if (!is_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return bytes;
}

}  // namespace orvan::files
