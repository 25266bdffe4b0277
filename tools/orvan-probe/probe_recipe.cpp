// `orvan-probe recipe encode LOOK [--stocks DIR]` prints the code of a look
// file (with the film stock it names, when DIR holds it);
// `orvan-probe recipe decode TEXT|FILE` prints the look a code decodes to,
// the code found anywhere in the text, in a text file, or in the APP1
// segments of a JPEG: {"code", "look" (the look file's text), "film" (the
// stock file's text, or null)}; or {"error": "<text>"} with exit code 1.

#include <cstdio>
#include <filesystem>
#include <string>

#include "film/stock_file.h"
#include "interchange/recipe.h"
#include "probe.h"
#include "probe_output.h"
#include "probe_render.h"
#include "support/whole_file.h"

namespace orvan::probe {
namespace {

int encode(std::span<const std::string_view> args) {
    if (args.size() != 1 && !(args.size() == 3 && args[1] == "--stocks")) {
        std::fputs("usage: orvan-probe recipe encode LOOK [--stocks DIR]\n", stderr);
        return 2;
    }
    auto look = Look::load(std::string(args[0]));
    if (!look) return fail(of_file(look.error(), std::string(args[0])));
    RecipeContent content{*look, std::nullopt};
    {
        // The built-in stocks unless --stocks names a folder, as render does.
        auto film = look_film(*look, args.size() == 3 ? std::filesystem::path(std::string(args[2]))
                                                      : builtin_stocks());
        if (!film) return fail(film.error());
        content.film = std::move(*film);
    }
    auto code = recipe::encode(content);
    if (!code) return fail(code.error());
    std::fwrite(code->data(), 1, code->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// The code in a JPEG's segments, in a file's text, or in the argument.
std::string code_source(std::string_view arg) {
    const std::filesystem::path p{std::string(arg)};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::string(arg);
    const auto bytes = files::read_whole(p);
    if (!bytes) return std::string(arg);
    if (bytes->size() >= 2 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8)
        return recipe::find_in_jpeg(*bytes).value_or("");
    return std::string(bytes->begin(), bytes->end());
}

int decode(std::span<const std::string_view> args) {
    if (args.size() != 1) {
        std::fputs("usage: orvan-probe recipe decode TEXT|FILE\n", stderr);
        return 2;
    }
    const std::string source = code_source(args[0]);
    const auto found = recipe::find_in_text(source);
    const std::string code(found ? *found : std::string_view(source));
    auto content = recipe::decode(code);
    if (!content) return fail(content.error());
    auto look = content->look.to_toml();
    if (!look) return fail(look.error());
    nlohmann::ordered_json j = {{"code", code}, {"look", *look}, {"film", nullptr}};
    if (content->film) j["film"] = stock::to_toml(*content->film);
    return emit(j, 0);
}

}  // namespace

int recipe(std::span<const std::string_view> args) {
    if (!args.empty() && args[0] == "encode") return encode(args.subspan(1));
    if (!args.empty() && args[0] == "decode") return decode(args.subspan(1));
    std::fputs("usage: orvan-probe recipe encode LOOK [--stocks DIR] | recipe decode TEXT|FILE\n", stderr);
    return 2;
}

}  // namespace orvan::probe
