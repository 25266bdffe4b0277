/*
 * Encodes the look on screen with the film stock in use as a recipe code; a failure goes to the
 * status line and gives no code.
 */
#include <fmt/format.h>

#include "app/app.h"
#include "interchange/recipe.h"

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

}  // namespace orvan
