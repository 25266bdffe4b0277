/*
 * Turns the snapshot slots into TOML text and back, and adds versions to them. Reading goes down
 * one level per function, from the document to a slot to a version, each filling a default record
 * through a callback that is given a field's position in that record's table. Writing walks the
 * same nesting, so a key changed on one side has to change on the other. Loading a file then
 * brings the slots to their fixed number, which parsing text alone does not do.
 */
#include "persist/slots.h"

#include <fmt/format.h>

#include "persist/record_toml.h"
#include "support/check.h"

namespace orvan {

namespace {

using toml_form::FieldSpec;
using toml_form::Reader;
using toml_form::Result;
using toml_form::Value;

constexpr FieldSpec SLOTS_FIELDS[] = {{"slot"}};
constexpr FieldSpec SLOT_FIELDS[] = {{"name"}, {"versions"}};
// The order matters: `read_version` switches on the position in this table, so 0 is "saved", 1 is
// "look" and the rest is "from".
constexpr FieldSpec VERSION_FIELDS[] = {{"saved"}, {"look"}, {"from"}};

Result<Version> read_version(const Reader& r, const Value& v) {
    Version out;
    auto ok = r.record(v, {"Version", VERSION_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0:
                                   return r.assign(out.saved, r.u64(x));
                               case 1:
                                   return r.assign(out.look, r.string(x));
                               default:
                                   return r.assign(out.from, r.string(x));
                           }
                       });
    return record_toml::done(std::move(ok), std::move(out));
}

Result<Slot> read_slot(const Reader& r, const Value& v) {
    Slot out;
    auto ok = r.record(
        v, {"Slot", SLOT_FIELDS, true}, [&](std::size_t f, const Value& x) -> Result<void> {
            if (f == 0) return r.assign(out.name, r.string(x));
            return r.assign(out.versions,
                            r.list(x, [&](const Value& e) { return read_version(r, e); }));
        });
    return record_toml::done(std::move(ok), std::move(out));
}

Result<Slots> read_slots(const Reader& r, const Value& v) {
    Slots out;
    auto ok = r.record(v, {"Slots", SLOTS_FIELDS, true}, [&](std::size_t, const Value& x) {
        return r.assign(out.slots, r.list(x, [&](const Value& e) { return read_slot(r, e); }));
    });
    return record_toml::done(std::move(ok), std::move(out));
}

}  // namespace

std::string Slot::display_name(std::size_t number) const {
    if (!name.empty()) return name;
    if (versions.empty()) return "Empty";
    // A view, so trimming leaves the stored source as it is: "Gold_200.toml.toml" is cut to
    // "Gold_200" and shown as "Gold 200".
    std::string_view from = versions.front().from;
    if (from.empty()) return fmt::format("Look {}", number);
    while (from.ends_with(".toml")) from.remove_suffix(5);
    std::string label(from);
    for (char& c : label)
        if (c == '_') c = ' ';
    return label;
}

bool Slots::push_version(std::size_t index, std::string look, std::string from,
                         std::uint64_t saved) {
    // Checked against the real size, not `COUNT`, because `from_toml` may give any number of
    // slots.
    check(index < slots.size(), "a snapshot slot index must be below the slot count");
    std::vector<Version>& versions = slots[index].versions;
    // Only the newest version is compared, so looks A, B, A make three versions. A repeated look
    // keeps its earlier time and source.
    if (!versions.empty() && versions.front().look == look) return false;
    versions.insert(versions.begin(), Version{saved, std::move(look), std::move(from)});
    if (versions.size() > MAX_VERSIONS) versions.resize(MAX_VERSIONS);
    return true;
}

Result<Slots> Slots::from_toml(std::string_view text) {
    return record_toml::read_text(text, read_slots);
}

std::expected<std::string, std::string> Slots::to_toml() const {
    toml_form::Writer w(toml_form::Style::compact);
    for (const Slot& slot : slots) {
        w.begin_array_table("slot");
        w.field("name", Value::string(slot.name));
        // A slot without versions never enters the loop below, so its key is written here as an
        // empty array. In TOML a key after a nested table's header belongs to that table, hence
        // the slot's own keys come first.
        if (slot.versions.empty()) w.field("versions", Value::array());
        for (const Version& v : slot.versions) {
            w.begin_array_table("versions");
            w.field("saved", Value::unsigned_integer(v.saved));
            w.field("look", Value::string(v.look));
            w.field("from", Value::string(v.from));
            w.end_table();
        }
        w.end_table();
    }
    return w.finish();
}

Slots Slots::load(const std::filesystem::path& folder) {
    // An unreadable file reads as the empty text: eight empty slots.
    return load_file(folder / "slots.toml").value_or(Slots{});
}

std::optional<Slots> Slots::load_file(const std::filesystem::path& file) {
    auto out = settings::load_record<Slots>(file);
    // Makes indices 0 to 7 valid for `push_version`: a file with three slots gains five empty
    // ones.
    if (out) out->slots.resize(COUNT);
    return out;
}

settings::Saved Slots::save(const std::filesystem::path& folder) const {
    return settings::save_record(folder / "slots.toml", *this);
}

}  // namespace orvan
