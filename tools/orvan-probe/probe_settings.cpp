// `orvan-probe stock FILE` and `orvan-probe look FILE`: read a file as the
// program does and print it written back, or the error text as the program
// forms it.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "edit/settings/look.h"
#include "film/stock_file.h"
#include "probe.h"

namespace orvan::probe {
namespace {

// The result on standard output, ended by a line feed when it has none.
int print(const std::string& text, int code) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    return code;
}

// The one FILE argument; none (after the usage text) when there is not
// exactly one. An empty name is still a name: it fails as the file it is.
std::optional<std::filesystem::path> one_file(std::span<const std::string_view> args,
                                              const char* command) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: orvan-probe %s FILE\n", command);
        return std::nullopt;
    }
    return std::filesystem::path(std::string(args[0]));
}

}  // namespace

int stock(std::span<const std::string_view> args) {
    const auto path = one_file(args, "stock");
    if (!path) return 2;
    auto s = stock::load_stock(*path);
    if (!s) return print(s.error(), 1);
    return print(stock::to_toml(*s), 0);
}

int look(std::span<const std::string_view> args) {
    const auto path = one_file(args, "look");
    if (!path) return 2;
    auto l = Look::load(*path);
    if (!l) return print(l.error(), 1);
    auto text = l->to_toml();
    if (!text) return print(text.error(), 1);
    return print(*text, 0);
}

}  // namespace orvan::probe
