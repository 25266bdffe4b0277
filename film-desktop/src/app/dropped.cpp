// Dropped files, LUTs, presets and Lightroom presets taken into the
// program. A dropped path is looked at on a thread of its own (a pipe or a
// hung network folder must not hold the window); everything else runs on
// the GUI thread and reads and writes files synchronously.

#include "app/dropped.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "edit/lightroom/import.h"
#include "edit/lightroom/lightroom.h"
#include "film/stock_file.h"
#include "glue/names.h"
#include "interchange/lut.h"
#include "interchange/recipe.h"
#include "persist/folders.h"
#include "persist/settings_folder.h"
#include "persist/shared_stock.h"
#include "support/atomic_file.h"
#include "support/os_error.h"
#include "support/text_file.h"
#include "support/utf8.h"

namespace orvan {

namespace drops {

namespace fs = std::filesystem;

namespace {

// Works out what a file from outside is and then opens, loads or imports it. open_dropped hands
// new paths to look_at_dropped, whose thread runs examine on them and sends the results over a
// channel. A later call of open_dropped receives them, decide_drop turns each into a kind, and
// take_dropped_file acts on it or shows the refusal. pending_drop joins the two halves and holds
// one drop at a time. import_xmp writes the converted look and its profile to the user's folders
// first, then loads the saved preset like one picked by hand.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares exactly, so the extension has to come already lowered, as lower_extension gives it.
bool is_photo_extension(std::string_view ext) {
    const auto all = photo_extensions();
    return std::find(all.begin(), all.end(), ext) != all.end();
}

}  // namespace

// Searches for the dot itself because path::extension takes a leading dot as part of the stem:
// ".cube" gives "cube" here. "Roll.1.JPG" gives "jpg", and a name ending in a dot gives an empty
// text.
std::string lower_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), lower_ascii);
    return ext;
}

namespace {

// Up to `limit` bytes of a regular file; none when it does not open or read,
// or is no regular file. Opened without waiting: a pipe put in the file's
// place since it was looked at is seen by its type, not waited on.
std::optional<std::string> head_of(const fs::path& path, std::size_t limit) {
    // O_NOCTTY keeps a terminal device from becoming the program's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs it starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The buffer has the full limit from the start, however small the file, and is cut to the
        // bytes read at the end.
        bytes.emplace(limit, '\0');
        std::size_t filled = 0;
        // One read may give fewer bytes than asked for, so reading goes on until the limit or the
        // end of the file. A read interrupted by a signal is tried again.
        while (filled < limit) {
            const ssize_t n = ::read(fd, bytes->data() + filled, limit - filled);
            if (n < 0 && errno == EINTR) continue;
            // A failed read drops the bytes already read, so a caller gets none and not a
            // shortened text.
            if (n < 0) {
                bytes.reset();
                break;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (bytes) bytes->resize(filled);
    }
    ::close(fd);
    return bytes;
}

// A look and a stock are read under one cap, so one read serves both.
static_assert(kMaxLookBytes == stock::kMaxStockBytes);

}  // namespace

// Here a failure and an empty file look the same. examine calls head_of directly because
// decide_drop tells the two apart.
std::string read_head(const fs::path& path, std::size_t limit) {
    return head_of(path, limit).value_or(std::string());
}

// stat follows links, so a link to a folder is a folder and a link to nothing is unreadable. That
// failure sets only the error, since unreadable is the type Examined starts with.
Examined kind_of(const fs::path& path) {
    Examined out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        out.error = files::os_error(errno);
    else if (S_ISDIR(st.st_mode))
        out.type = Examined::Type::folder;
    else if (!S_ISREG(st.st_mode))
        out.type = Examined::Type::other;
    else {
        out.type = Examined::Type::file;
        out.size = static_cast<std::uintmax_t>(st.st_size);
    }
    return out;
}

Examined examine(const fs::path& path) {
    Examined out = kind_of(path);
    if (out.type != Examined::Type::file) return out;
    const std::string ext = lower_extension(path);
    // Zero means the file is not opened: other extensions are decided by name alone.
    std::size_t limit = 0;
    if (ext == "jpg" || ext == "jpeg") limit = RECIPE_SEARCH_BYTES;
    // The one byte past the cap shows decide_drop a file that grew after its size was taken: a
    // head longer than kMaxLookBytes is too large even if the size was not.
    if (ext == "toml" && out.size <= kMaxLookBytes) limit = kMaxLookBytes + 1;
    if (limit > 0) out.head = head_of(path, limit);
    return out;
}

// The type comes first, so a folder named "a.jpg" is still a folder. After that the extension
// picks the branch, and contents are read only for a recipe or a .toml.
DropDecision decide_drop(const fs::path& path, const Examined& file, bool photo_open, bool shift) {
    switch (file.type) {
        case Examined::Type::folder:
            return {DropKind::folder, {}, {}};
        case Examined::Type::other:
            return {DropKind::not_a_file, {}, {}};
        case Examined::Type::unreadable:
            return {DropKind::cannot_open, {}, file.error};
        case Examined::Type::file:
            break;
    }
    const std::string ext = lower_extension(path);
    if (is_photo_extension(ext)) {
        // A JPEG whose head could not be read, or that holds no code, falls through and is opened
        // as a photo.
        if ((ext == "jpg" || ext == "jpeg") && photo_open && !shift && file.head) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.head->data());
            if (auto code = recipe::find_in_jpeg({bytes, file.head->size()}))
                return {DropKind::apply_recipe, std::move(*code), {}};
        }
        return {DropKind::open_photo, {}, {}};
    }
    if (ext == "xmp") return {DropKind::import_xmp, {}, {}};
    if (ext == "cube") return {DropKind::load_lut, {}, {}};
    if (ext == "toml") {
        // Too large for either (their caps are one).
        if (file.size > kMaxLookBytes || (file.head && file.head->size() > kMaxLookBytes))
            return {DropKind::cannot_open, {}, files::larger_than(kMaxLookBytes)};
        // A .toml that could not be read ends here too, as neither, before a parser sees it.
        if (!file.head || !utf8::valid(*file.head)) return {DropKind::neither, {}, {}};
        // A stock file's keys are not a look's, so a stock fails as a look.
        if (Look::from_toml(*file.head)) return {DropKind::load_preset, {}, {}};
        if (stock::from_toml(*file.head)) return {DropKind::use_stock, {}, {}};
        return {DropKind::neither, {}, {}};
    }
    // No reason is given for an unknown extension, so refusal leaves out the colon and the text
    // after it.
    return {DropKind::cannot_open, {}, {}};
}

// A result here stops take_dropped_file before it acts. Kinds that are taken in fall to the
// default and give none, so a new kind that refuses a file needs a case of its own.
std::optional<std::string> refusal(std::string_view file, const DropDecision& decision) {
    switch (decision.kind) {
        case DropKind::neither:
            return fmt::format("{} is neither a preset nor a stock", file);
        case DropKind::folder:
            return fmt::format(
                "{} is a folder: to open it as a roll, use Open a folder as a roll… on the Roll "
                "page",
                file);
        case DropKind::not_a_file:
            return fmt::format("{} is not a photo file", file);
        case DropKind::cannot_open:
            return decision.why.empty() ? fmt::format("Can't open {}", file)
                                        : fmt::format("Can't open {}: {}", file, decision.why);
        default:
            return std::nullopt;
    }
}

// The extension is added and not exchanged: "look.txt" with "toml" added becomes "look.txt.toml".
// A choice with no extension never matches, even if the allowed list holds an empty entry.
fs::path fixed_save_path(const fs::path& chosen, std::span<const std::string_view> allowed,
                         std::string_view added) {
    const std::string ext = lower_extension(chosen);
    for (std::string_view a : allowed) {
        std::string lowered(a);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower_ascii);
        if (!ext.empty() && ext == lowered) return chosen;
    }
    return shared_stock::unique_path(chosen.parent_path() /
                                     fmt::format("{}.{}", chosen.filename().string(), added));
}

std::optional<std::string> read_candidate(const fs::path& path) {
    std::error_code ec;
    // The size is asked first so that a huge file is not read into memory just to be turned down.
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (ec || bytes > PROFILE_CANDIDATE_BYTES) return std::nullopt;
    auto text = files::read_text(path);
    // It may have grown since.
    if (!text || text->size() > PROFILE_CANDIDATE_BYTES) return std::nullopt;
    return std::move(*text);
}

std::optional<std::string> find_profile_xmp(const fs::path& preset, std::string_view table) {
    const std::string key = fmt::format("Table_{}", table);
    const auto defines = [&](const std::string& text) {
        // The plain search is the cheap test and spares parsing files that never mention the key.
        // Parsing then confirms that the key is a setting and not just text somewhere in the file.
        return text.find(key) != std::string::npos && lightroom::read_settings(text).raw_text(key);
    };
    for (const fs::path& c : folders::list_files(folders::entry("luts"), "xmp"))
        if (auto text = read_candidate(c); text && defines(*text)) return text;
    const fs::path folder = preset.parent_path();
    // A bare file name has no parent path, so there is no folder to list.
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    std::vector<fs::path> beside;
    // The error_code forms keep a folder that can't be listed from throwing. An error ends the
    // walk, and the files found so far are still tried.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (lower_extension(it->path()) == "xmp") beside.push_back(it->path());
    // A directory is listed in no fixed order; sorting makes the same file win each time when
    // several define the table.
    std::sort(beside.begin(), beside.end());
    for (const fs::path& c : beside)
        if (auto text = read_candidate(c); text && defines(*text)) return text;
    return std::nullopt;
}

std::optional<fs::path> same_profile_file(std::string_view profile) {
    for (const fs::path& candidate : folders::list_files(folders::entry("luts"), "xmp")) {
        std::error_code ec;
        // file_size runs before ec is tested, so a file that can't be measured is skipped whatever
        // size came back.
        if (fs::file_size(candidate, ec) != profile.size() || ec) continue;
        // Asking for one byte more than the profile makes a file that has grown since the size
        // check compare as different.
        if (read_head(candidate, profile.size() + 1) == profile) return candidate;
    }
    return std::nullopt;
}

}  // namespace drops

// No path clears the stock. A stock that fails to load returns before anything is changed, so the
// one in use stays.
bool App::use_stock(const std::optional<std::filesystem::path>& path) {
    if (!path) {
        stock.reset();
        stock_name.reset();
    } else {
        auto loaded = stock::load_stock(*path);
        if (!loaded) {
            status =
                fmt::format("Could not load stock {}: {}", file_name_text(*path), loaded.error());
            return false;
        }
        stock = std::make_shared<const FilmStock>(std::move(*loaded));
        stock_name = settings::path_text(path->stem());
    }
    look_stock.reset();
    // An amount of zero is raised to 1 when a stock is chosen or cleared; an amount already above
    // zero is kept. Written as a negation, the test also catches a NaN.
    if (!(settings.film_amount > 0)) settings.film_amount = 1;
    needs_render = true;
    return true;
}

void App::load_lut(const std::filesystem::path& path) {
    const std::string name = file_name_text(path);
    auto loaded = Lut3d::load(path);
    if (!loaded) {
        status = fmt::format("Could not load LUT {}: {}", name, loaded.error().text());
        return;
    }
    // Read before the table is moved out of loaded. A side of 33 shows as "(33³)" in the label.
    const std::uint32_t side = loaded->size();
    // Render jobs that still hold the old table keep it.
    lut = std::make_shared<const Lut3d>(std::move(*loaded));
    lut_name = name;
    lut_label = fmt::format("{} ({}³)", name, side);
    needs_render = true;
}

void App::load_preset(const std::filesystem::path& path) {
    // Runs before the file is parsed, so it takes effect even when the preset fails, and
    // look_before below records the state after it.
    if (put_back_parked()) hold_latch = true;
    const std::string name = file_name_text(path);
    auto loaded = looks::LoadedLook::parse(path);
    if (!loaded) {
        status = fmt::format("Could not load preset: {}", loaded.error());
        return;
    }
    // Has to be taken before apply_look changes the edit, or the look from before would be lost.
    look_before = edit_state();
    apply_look(*loaded, name);
    // A preset can parse and still carry errors; it is applied all the same and the status tells
    // of them.
    status = looks::loaded_status(loaded->errors, fmt::format("preset {}", name));
}

// Each step that fails sets the status and returns, so the look in use changes only once the
// preset is saved and loaded.
void App::import_xmp(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const std::string file = file_name_text(path);
    const std::string name =
        path.stem().empty() ? std::string("Lightroom preset") : settings::path_text(path.stem());
    const auto text = lightroom::read_xmp_file(path);
    if (!text) {
        status = fmt::format("Couldn't import {}: {}", file, text.error());
        return;
    }
    auto imported = lightroom::import_preset(*text, name, [&path](std::string_view table) {
        return drops::find_profile_xmp(path, table);
    });
    if (!imported) {
        status = fmt::format("Couldn't import {}: {}", file, imported.error());
        return;
    }
    const folders::DataFolders luts = folders::entry("luts");
    if (imported->profile) {
        // A profile already in the LUT folders byte for byte is used again, so importing the same
        // preset twice adds no second copy.
        std::optional<fs::path> profile_file = drops::same_profile_file(imported->profile->xmp);
        if (!profile_file) {
            const fs::path target = shared_stock::unique_path(
                folders::writable_dir(luts) /
                (names::look_file_slug(imported->profile->name) + ".xmp"));
            // The profile is written before the preset that names it, so no preset is saved
            // pointing to a profile that failed to write.
            if (auto written = files::write_atomic(target, imported->profile->xmp); !written) {
                status = fmt::format("Couldn't save the preset's profile: {}", written.error());
                return;
            }
            profile_file = target;
        }
        // The look keeps the file's name alone, without its folder.
        imported->look.lut = settings::path_text(profile_file->filename());
    }
    const fs::path preset =
        shared_stock::unique_path(folders::writable_dir(folders::entry("presets")) /
                                  (names::look_file_slug(imported->name) + ".toml"));
    if (auto saved = imported->look.save(preset); !saved) {
        status = fmt::format("Couldn't save the imported look: {}", saved.error());
        return;
    }
    looks::reload_presets(*this);
    load_preset(preset);
    status = imported->not_carried.empty()
                 ? fmt::format("Imported {} from Lightroom", imported->name)
                 : fmt::format("Imported {} from Lightroom · not carried: {}", imported->name,
                               fmt::join(imported->not_carried, ", "));
}

// Runs on the GUI thread and never waits: it starts a look for new paths, then asks once whether
// results have come.
void App::open_dropped(platform::Frame& frame) {
    std::vector<std::filesystem::path> paths;
    for (const auto& path : frame.dropped)
        if (!path.empty()) paths.push_back(path);
    // Shift is read at the moment of the drop and kept with it, since the key may be up again when
    // the results arrive.
    if (!paths.empty()) look_at_dropped(std::move(paths), ImGui::GetIO().KeyShift);
    if (!pending_drop) return;
    std::vector<drops::Examined> examined;
    const auto got = pending_drop->receiver.try_receive(examined);
    if (got == channel::Got::empty) {
        // Without new input no further frame might be drawn, and the results would lie unread;
        // this asks for one to poll again.
        frame.request_repaint(platform::REPAINT_OPENING);
        return;
    }
    // Taken out and cleared before any file is handled, so the next call does not poll a channel
    // that has already given its answer.
    PendingDrop drop = std::move(*pending_drop);
    pending_drop.reset();
    if (got == channel::Got::closed) {
        // The last path exists because look_at_dropped is called only with a list that is not
        // empty.
        status = fmt::format("Can't open {}: it stopped unexpectedly",
                             file_name_text(drop.paths.back()));
        return;
    }
    // Every file is taken, in the order dropped: the last one's message
    // stays, and of several photos the last one opens.
    for (std::size_t i = 0; i < drop.paths.size() && i < examined.size(); ++i) {
        const std::filesystem::path& path = drop.paths[i];
        const std::string file = file_name_text(path);
        try {
            // Whether a photo is open is asked for each file in turn, not once for the whole drop.
            take_dropped_file(path, file,
                              drops::decide_drop(path, examined[i], photo.has_value(), drop.shift));
        } catch (const std::bad_alloc&) {
            status = fmt::format("Not enough memory to open {}", file);
        }
    }
}

void App::look_at_dropped(std::vector<std::filesystem::path> paths, bool shift) {
    auto [tx, rx] = channel::make<std::vector<drops::Examined>>();
    // A newer drop replaces one still being looked at: its files are not
    // taken when they arrive.
    pending_drop = PendingDrop{paths, shift, std::move(rx)};
    try {
        // Not one of the joined workers: a look into a network folder that
        // hangs may never return, and the program must still end. The
        // thread holds only its own copies and the channel.
        std::thread([paths = std::move(paths), tx = std::move(tx)] {
            std::vector<drops::Examined> examined;
            for (const auto& path : paths) {
                // Asked between files, so a drop nobody waits for any more stops before its next
                // file. A look already under way is not cut short.
                if (!tx.wanted()) return;
                examined.push_back(drops::examine(path));
            }
            // The results go as one list in the order of the paths, because open_dropped matches
            // them by index.
            tx.send(std::move(examined));
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the receiver finds the channel closed and says so.
    }
}

void App::take_dropped_file(const std::filesystem::path& path, const std::string& file,
                            drops::DropDecision d) {
    if (auto refused = drops::refusal(file, d)) {
        status = std::move(*refused);
        // A folder's refusal is also kept in folder_notice, apart from the status line that a
        // later file of the same drop may overwrite.
        if (d.kind == drops::DropKind::folder) folder_notice = status;
        return;
    }
    switch (d.kind) {
        case drops::DropKind::apply_recipe:
            apply_recipe(d.code, fmt::format("look of {}", file));
            // Added to the text already in status, so it has to follow apply_recipe.
            status += " (Shift-drop opens it as a photo)";
            break;
        case drops::DropKind::open_photo:
            roll_state.page = Page::Develop;
            open_photo(path);
            break;
        case drops::DropKind::import_xmp:
            import_xmp(path);
            break;
        case drops::DropKind::load_lut:
            load_lut(path);
            break;
        case drops::DropKind::load_preset:
            load_preset(path);
            break;
        case drops::DropKind::use_stock:
            use_stock(path);
            status = fmt::format("Using stock {}", file);
            break;
        // The refused kinds have returned above and do not get this far.
        default:
            break;
    }
}

}  // namespace orvan
