#pragma once
// Each subcommand takes the arguments after its name and returns the exit code.

#include <span>
#include <string_view>

namespace orvan::probe {

int stock(std::span<const std::string_view> args);
int look(std::span<const std::string_view> args);
int photo(std::span<const std::string_view> args);
int lens(std::span<const std::string_view> args);
int border(std::span<const std::string_view> args);
int gpu(std::span<const std::string_view> args);
int recipe(std::span<const std::string_view> args);
int cube(std::span<const std::string_view> args);
int lrimport(std::span<const std::string_view> args);
// `export` is a keyword.
int export_photo(std::span<const std::string_view> args);
int settings_files(std::span<const std::string_view> args);
int render(std::span<const std::string_view> args);
int hdr_merge(std::span<const std::string_view> args);
// `auto` is a keyword.
int auto_look(std::span<const std::string_view> args);
int match(std::span<const std::string_view> args);
int panorama_photos(std::span<const std::string_view> args);
int stock_check(std::span<const std::string_view> args);

}  // namespace orvan::probe
