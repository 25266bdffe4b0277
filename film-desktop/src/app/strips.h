#pragma once
// What a strip or sheet shows of its entries, and the one picture made of
// its cells' renders; the cells' geometry and the pages' bounds are the
// strip module's (strip/strip.h).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/looks.h"
#include "linear_image.h"

namespace orvan::strips {

// The look source id of a sheet entry ("preset:{}", "stock:{}", "stock:builtin").
std::string sheet_source_id(const looks::SheetEntry& entry);

// The page start of a sheet: the start kept, or else the page that holds
// the current entry (the first page when none matched), within the last.
std::size_t page_start(std::size_t entries, bool grid, std::optional<std::size_t> current,
                       std::optional<std::size_t> kept);

// Bands: the first render with each other render's own columns copied in,
// cell i the columns floor(i W / n) up to floor((i + 1) W / n). Grid: every
// render shrunk to fit a column, placed in rows on opaque black. None
// when there is no render.
std::optional<LinearImage> compose_bands(std::vector<LinearImage> renders);
std::optional<LinearImage> compose_grid(const std::vector<LinearImage>& renders);

}  // namespace orvan::strips
