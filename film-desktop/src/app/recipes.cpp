// Recipe codes in the program: the code of the look on screen (copied, and
// embedded in every export), and codes or look texts that arrive pasted or
// in a dropped photo. A code's own stock is kept as a stock file of its own
// unless a listed file already holds the same stock, so the same code
// applied twice writes one file.

#include <fmt/format.h>

#include "app/app.h"
#include "interchange/recipe.h"
#include "persist/folders.h"
#include "persist/shared_stock.h"
#include "support/utf8.h"

namespace orvan {

std::optional<std::string> App::recipe_code() {
    RecipeContent content;
    content.look = current_look();
    const StockRef in_use = use_look_stock && look_stock ? look_stock->stock : stock;
    if (in_use) content.film = *in_use;
    auto code = recipe::encode(content);
    if (!code) {
        status = fmt::format("Could not write the recipe: {}", code.error());
        return std::nullopt;
    }
    return std::move(*code);
}

void App::apply_recipe(std::string_view code, std::string label) {
    auto decoded = recipe::decode(code);
    if (!decoded) {
        status = fmt::format("Could not read the recipe: {}", decoded.error());
        return;
    }
    const folders::DataFolders stock_folders = folders::entry("stocks");
    (void)folders::writable_dir(stock_folders);
    Look look = std::move(decoded->look);
    if (decoded->film) {
        auto kept = shared_stock::keep(*decoded->film, look.stock, stocks, stock_folders);
        if (!kept) {
            status = fmt::format("Could not keep the recipe's stock: {}", kept.error());
            return;
        }
        look.stock = kept->stock_name;
        if (kept->written) looks::list_stock_files(*this);
    }
    if (!parked_edit) look_before = edit_state();
    use_look_stock = true;
    const looks::LoadedLook loaded = looks::LoadedLook::resolve(std::move(look));
    apply_look(loaded, label);
    status = looks::loaded_status(loaded.errors, label);
}

bool App::paste_look_text(std::string_view text) {
    if (const auto code = recipe::find_in_text(text)) {
        apply_recipe(*code, "pasted recipe");
        return true;
    }
    // Nothing but white space is no look (an empty text would read as the
    // default look).
    if (utf8::trim(text).empty()) return false;
    auto look = Look::from_toml(text);
    if (!look) return false;
    if (!parked_edit) look_before = edit_state();
    const looks::LoadedLook loaded = looks::LoadedLook::resolve(std::move(*look));
    apply_look(loaded, "pasted");
    status = looks::loaded_status(loaded.errors, "pasted settings");
    return true;
}

}  // namespace orvan
