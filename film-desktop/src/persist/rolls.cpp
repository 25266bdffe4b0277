/*
 * Opens a folder of photos as a roll and keeps the picks made in it. `Roll::open` lists the
 * folder, then reads the marks file and leaves out the names recorded there as removed. From then
 * on the `Roll` in memory is the source: `set_mark` and `remove_frame` change it and write all its
 * marks each time. The list of roll folders is separate and is read from its own file for each
 * change.
 */
#include "persist/rolls.h"

#include <algorithm>
#include <system_error>

#include "glue/names.h"
#include "persist/record_toml.h"
#include "photo/photo.h"
#include "support/os_error.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

using toml_form::FieldSpec;
using toml_form::Reader;
using toml_form::Result;
using toml_form::Value;

// The position of an entry is the index `f` that the reading code below gets, so reordering these
// tables means changing the `f == 0` tests too.
constexpr FieldSpec MARKS_FILE_FIELDS[] = {{"marks"}, {"removed"}};
constexpr FieldSpec MARK_FIELDS[] = {{"stars"}, {"keep"}};

Result<Mark> read_mark(const Reader& r, const Value& v) {
    Mark m;
    auto ok = r.record(v, {"Mark", MARK_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           if (f == 0) return r.assign(m.stars, r.u8(x));
                           return record_toml::read_choice(r, x, KEEP_NAMES, m.keep);
                       });
    return record_toml::done(std::move(ok), std::move(m));
}

Result<std::map<std::string, Mark>> read_marks(const Reader& r, const Value& v) {
    if (!v.is_table()) return std::unexpected(r.invalid_type(v, "a map"));
    std::map<std::string, Mark> out;
    for (const auto& m : v.members()) {
        auto mark = read_mark(r, m.value);
        // The keys are file names, not fields known in advance, so this table is walked by hand
        // and the key is added to the error here.
        if (!mark) return std::unexpected(Reader::with_key(r.placed(mark.error(), m.value), m.key));
        out[m.key] = *mark;
    }
    return out;
}

Result<MarksFile> read_marks_file(const Reader& r, const Value& v) {
    MarksFile out;
    auto ok = r.record(v, {"MarksFile", MARKS_FILE_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           if (f == 0) return r.assign(out.marks, read_marks(r, x));
                           auto names = record_toml::strings(r, x);
                           if (!names) return std::unexpected(std::move(names.error()));
                           out.removed = std::set<std::string>(names->begin(), names->end());
                           return {};
                       });
    return record_toml::done(std::move(ok), std::move(out));
}

// The key of both marks and removed names, so lookups and changes must all go through it. A path
// that ends in no name, such as `/` or `..`, gives the empty text.
std::string name_of(const fs::path& photo) {
    return settings::file_name_text(photo).value_or(std::string());
}

}  // namespace

Result<MarksFile> MarksFile::from_toml(std::string_view text) {
    return record_toml::read_text(text, read_marks_file);
}

std::expected<std::string, std::string> MarksFile::to_toml() const {
    toml_form::Writer w(toml_form::Style::compact);
    if (!removed.empty()) w.field("removed", record_toml::string_list(removed));
    w.begin_table("marks");
    // Map and set both iterate in sorted order, so equal marks give the same text whatever order
    // they were set in.
    for (const auto& [name, mark] : marks) {
        w.begin_table(name);
        w.field("stars", Value::integer(mark.stars));
        w.field("keep", record_toml::choice_value(KEEP_NAMES, mark.keep));
        w.end_table();
    }
    w.end_table();
    return w.finish();
}

namespace rolls {

fs::path marks_path(const fs::path& folder, const fs::path& settings_folder) {
    return settings_folder / "rolls" / (settings::path_key(folder) + ".toml");
}

std::vector<fs::path> load_roll_list(const fs::path& settings_folder) {
    return settings::read_list(settings_folder / "rolls.txt");
}

// With 20 different folders listed, a new one makes 21 and the last falls off; one already listed
// moves to the front and the count stays 20.
settings::ListChange add_listed_roll(const fs::path& folder, const fs::path& settings_folder) {
    return settings::change_list(
        settings_folder / "rolls.txt",
        settings::put_first(load_roll_list(settings_folder), folder, MAX_LISTED));
}

settings::ListChange remove_listed_roll(const fs::path& folder, const fs::path& settings_folder) {
    return settings::change_list(settings_folder / "rolls.txt",
                                 settings::without(load_roll_list(settings_folder), folder));
}

}  // namespace rolls

std::expected<Roll, std::string> Roll::open(const fs::path& folder,
                                            std::span<const std::string_view> extensions,
                                            const fs::path& settings_folder) {
    Roll roll;
    roll.folder = folder;
    roll.marks_path = rolls::marks_path(folder, settings_folder);

    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return std::unexpected(files::os_error(ec.value()));
    std::vector<std::string> wanted;
    for (std::string_view e : extensions) wanted.push_back(names::ascii_lowered(e));
    std::vector<std::pair<std::string, fs::path>> kept;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be read is skipped, so one bad file does not keep the roll
        // from opening.
        if (!it->is_regular_file(type_ec) || type_ec) continue;
        const std::string ext = photo::extension_of(it->path());
        if (ext.empty() || std::find(wanted.begin(), wanted.end(), ext) == wanted.end()) continue;
        kept.emplace_back(names::ascii_lowered(name_of(it->path())), it->path());
    }
    // The lowered names compare as plain text: `IMG_10.jpg` comes before `img_9.jpg`, because `1`
    // sorts before `9`. `A.jpg` and `a.jpg` count as equal and stay in the order the folder listed
    // them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // Marks written under an older spelling of the folder are read; the
    // next save writes them under the normal key.
    roll.marks = settings::load_record<MarksFile>(
                     settings::keyed_file_to_read(roll.marks_path.parent_path(), folder, ".toml"))
                     .value_or(MarksFile{});
    // Only the frames are filtered. Marks of files that are not in the folder now stay in `marks`,
    // so the next save writes them back.
    for (auto& [lowered, path] : kept)
        if (!roll.marks.removed.contains(name_of(path))) roll.frames.push_back({std::move(path)});
    return roll;
}

Mark Roll::mark(const fs::path& photo) const {
    const auto it = marks.marks.find(name_of(photo));
    return it == marks.marks.end() ? Mark{} : it->second;
}

settings::Saved Roll::set_mark(const fs::path& photo, Keep keep, std::uint8_t stars) {
    const std::string name = name_of(photo);
    // Erasing loses nothing, since `mark` answers a missing entry with the same undecided, 0 star
    // value. The change stays in memory even when the save reports an error.
    if (keep == Keep::undecided && stars == 0)
        marks.marks.erase(name);
    else
        marks.marks[name] = Mark{stars, keep};
    return save_marks();
}

settings::Saved Roll::remove_frame(const fs::path& photo) {
    // The frame goes by path, the mark by file name. Adding the name to `removed` is what keeps
    // the file, still in the folder, from coming back at the next `open`.
    std::erase_if(frames, [&](const RollFrame& f) { return settings::paths_equal(f.path, photo); });
    const std::string name = name_of(photo);
    marks.marks.erase(name);
    marks.removed.insert(name);
    return save_marks();
}

settings::Saved Roll::save_marks() const { return settings::save_record(marks_path, marks); }

}  // namespace orvan
