// `orvan-probe settings read KIND FILE` reads a settings file as the program
// does (KIND session, slots, marks, edit or list) and prints the record
// written back by the program's writer; when the file does not read, a line
// "default: the file did not read" and the default record instead (the
// reading error goes to standard error). `orvan-probe settings key PATH`
// prints the key that names the files of a photo or folder path.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "persist/photo_edit.h"
#include "persist/rolls.h"
#include "persist/session.h"
#include "persist/settings_folder.h"
#include "persist/slots.h"
#include "probe.h"

namespace orvan::probe {
namespace {

constexpr const char* USAGE =
    "usage: orvan-probe settings read session|slots|marks|edit|list FILE | settings key PATH\n";

int print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    return 0;
}

// The record written back, or the default with its line when none was read.
template <class R>
int print_record(const std::optional<R>& read, const R& fallback, const std::string& why) {
    if (!read) {
        std::fputs("default: the file did not read\n", stdout);
        if (!why.empty()) std::fputs(why.c_str(), stderr);
    }
    auto text = (read ? *read : fallback).to_toml();
    if (!text) {
        std::fprintf(stderr, "%s\n", text.error().c_str());
        return 1;
    }
    return print(*text);
}

// Why a file did not read: its reading error, or that it did not open as
// UTF-8 text.
template <class R>
std::string why_not(const std::filesystem::path& file) {
    auto text = settings::read_text(file);
    if (!text) return "the file is missing, unreadable or not UTF-8\n";
    auto r = R::from_toml(*text);
    return r ? std::string() : r.error().text();
}

}  // namespace

int settings_files(std::span<const std::string_view> args) {
    if (args.size() == 2 && args[0] == "key") {
        return print(settings::path_key(std::filesystem::path(std::string(args[1]))));
    }
    if (args.size() != 3 || args[0] != "read") {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string_view kind = args[1];
    const std::filesystem::path file{std::string(args[2])};
    if (kind == "session")
        return print_record(Session::load_file(file), Session{}, why_not<Session>(file));
    if (kind == "slots") return print_record(Slots::load_file(file), Slots{}, why_not<Slots>(file));
    if (kind == "marks")
        return print_record(settings::load_record<MarksFile>(file), MarksFile{},
                            why_not<MarksFile>(file));
    if (kind == "edit")
        return print_record(settings::load_record<PhotoEdit>(file), PhotoEdit{},
                            why_not<PhotoEdit>(file));
    if (kind == "list") {
        if (!settings::read_text(file)) std::fputs("default: the file did not read\n", stdout);
        std::fputs(settings::list_text(settings::read_list(file)).c_str(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    std::fputs(USAGE, stderr);
    return 2;
}

}  // namespace orvan::probe
