/*
 * Turns names into other names: old preset names into current ones, free text into file slugs,
 * file names into words for display, and stored text into lines and paths. The text functions walk
 * UTF-8 through one decoding helper, which hands on U+FFFD for invalid input, and change case
 * through a C library locale that is made once and kept. Functions with "ascii" in their names
 * leave every other byte alone. Nothing else is shared; a Lines value carries its own reading
 * position, and its readers move it forward.
 */
#include "glue/names.h"

#include <fmt/format.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <system_error>

#include "support/utf8.h"

namespace orvan::names {

namespace {

// Looked up from the top and in one step: a new name is not looked up again, so each row must give
// the final name. Several old names may share a new one, so the table cannot be read backwards.
constexpr Rename RENAMES[] = {
    {"fuji_provia.toml", "standard_slide.toml"},
    {"fuji_provia_xt4_lut.toml", "standard_slide.toml"},
    {"fuji_provia_xt4.cube", "standard_slide.cube"},
    {"fuji_velvia.toml", "vivid_landscape.toml"},
    {"fuji_astia.toml", "open_sky_natural.toml"},
    {"fuji_classic_chrome.toml", "documentary_print.toml"},
    {"fuji_classic_neg.toml", "documentary_print.toml"},
    {"fuji_eterna.toml", "soft_cinema.toml"},
    {"fuji_eterna_bleach_bypass.toml", "bleach_bypass.toml"},
    {"fuji_nostalgic_neg.toml", "amber_seventies.toml"},
    {"fuji_pro_neg_std.toml", "golden_hour_portrait.toml"},
    {"fuji_pro_neg_hi.toml", "golden_hour_portrait.toml"},
    {"fuji_reala_ace.toml", "true_north_colour.toml"},
    {"fuji_acros.toml", "moonrise_stillness.toml"},
    {"fuji_acros_red.toml", "fine_mono_red_filter.toml"},
    {"fuji_sepia.toml", "warm_sepia.toml"},
    {"film_everyday_400.toml", "oasis_everyday_400.toml"},
    {"film_golden_200.toml", "afternoon_summer.toml"},
    {"film_portrait_400.toml", "caravan_portrait.toml"},
    {"film_vivid_100.toml", "reef_travel.toml"},
    {"film_expired_200.toml", "expired_roll.toml"},
    {"hard_snapshot_print.toml", "documentary_print.toml"},
    {"studio_portrait.toml", "golden_hour_portrait.toml"},
    {"studio_portrait_punchy.toml", "golden_hour_portrait.toml"},
    {"sandstone_portrait_800.toml", "golden_hour_portrait.toml"},
    {"oasis_holiday.toml", "oasis_everyday_400.toml"},
    {"film_gritty_bw_400.toml", "sandstorm_street.toml"},
    {"film_soft_bw_400.toml", "nomad_documentary.toml"},
    {"fine_mono.toml", "moonrise_stillness.toml"},
    {"graphite_smooth_bw.toml", "quiet_crisp_bw.toml"},
    {"film_daylight_slide_100.toml", "shoreline_clear.toml"},
    {"soft_portrait_slide.toml", "open_sky_natural.toml"},
    {"violet_false_colour.toml", "mirage_dream.toml"},
    {"infrared_false_colour.toml", "coral_infrared.toml"},
    {"film_cinema_250.toml", "soft_cinema.toml"},
    {"film_tungsten_800.toml", "lamplight_cinema.toml"},
    {"faithful_colour.toml", "true_north_colour.toml"},
    {"standard_slide_lut.toml", "standard_slide.toml"},
    {"linen_400.toml", "caravan_400.toml"},
    {"wool_160.toml", "shade_160.toml"},
    {"calico_400.toml", "bazaar_400.toml"},
    {"canvas_800.toml", "courtyard_800.toml"},
    {"garnet_100.toml", "reef_100.toml"},
    {"honey_200.toml", "afternoon_200.toml"},
    {"juniper_400.toml", "wadi_400.toml"},
    {"mist_400.toml", "haze_400.toml"},
    {"fern_160.toml", "acacia_160.toml"},
    {"marigold_400.toml", "daytrip_400.toml"},
    {"sandstone_400.toml", "golden_hour_400.toml"},
    {"cinder_200.toml", "wildfire_200.toml"},
    {"dune_1600.toml", "campfire_1600.toml"},
    {"glacier_160.toml", "dawn_160.toml"},
    {"lantern_800.toml", "night_market_800.toml"},
    {"kingfisher_50.toml", "summit_50.toml"},
    {"peacock_100.toml", "zenith_100.toml"},
    {"marble_100.toml", "open_sky_100.toml"},
    {"heron_100.toml", "shoreline_100.toml"},
    {"cardinal_64.toml", "expedition_64.toml"},
    {"heirloom_64.toml", "grand_tour_64.toml"},
    {"ember_64.toml", "last_light_64.toml"},
    {"basalt_100.toml", "true_north_100.toml"},
    {"flint_400.toml", "sandstorm_400.toml"},
    {"quartz_100.toml", "salt_100.toml"},
    {"slate_400.toml", "nomad_400.toml"},
    {"obsidian_3200.toml", "midnight_3200.toml"},
    {"agate_100.toml", "moonrise_100.toml"},
    {"granite_400.toml", "ridge_400.toml"},
    {"shale_100.toml", "still_water_100.toml"},
    {"jet_400.toml", "nightfall_400.toml"},
    {"chalk_125.toml", "whitewash_125.toml"},
    {"mica_50.toml", "glare_50.toml"},
    {"graphite_100.toml", "quiet_100.toml"},
    {"soot_3200.toml", "blackout_3200.toml"},
    {"onyx_250.toml", "noir_250.toml"},
    {"velvet_500.toml", "lamplight_500.toml"},
    {"sequin_800.toml", "neon_800.toml"},
    {"satin_250.toml", "horizon_250.toml"},
    {"silk_50.toml", "full_sun_50.toml"},
    {"taffeta_200.toml", "evening_200.toml"},
    {"brocade_100.toml", "epic_100.toml"},
    {"lilac_400.toml", "mirage_400.toml"},
    {"citrus_100.toml", "cross_wind_100.toml"},
    {"rust_100.toml", "red_canyon_100.toml"},
    {"mirage_600.toml", "souvenir_600.toml"},
    {"petal_800.toml", "snapshot_800.toml"},
    {"agate_stillness.toml", "moonrise_stillness.toml"},
    {"basalt_true_colour.toml", "true_north_colour.toml"},
    {"brocade_technicolour.toml", "epic_technicolour.toml"},
    {"calico_wedding.toml", "bazaar_wedding.toml"},
    {"canvas_evening.toml", "courtyard_evening.toml"},
    {"cardinal_postcard.toml", "expedition_postcard.toml"},
    {"chalk_garden.toml", "whitewash_garden.toml"},
    {"cinder_wild.toml", "wildfire_raw.toml"},
    {"citrus_cross.toml", "cross_wind_heat.toml"},
    {"dune_after_dark.toml", "campfire_after_dark.toml"},
    {"ember_sunset.toml", "last_light_sunset.toml"},
    {"fern_outdoors.toml", "acacia_outdoors.toml"},
    {"flint_pushed.toml", "sandstorm_pushed.toml"},
    {"flint_street.toml", "sandstorm_street.toml"},
    {"garnet_travel.toml", "reef_travel.toml"},
    {"glacier_pastel.toml", "dawn_pastel.toml"},
    {"granite_city.toml", "ridge_city.toml"},
    {"graphite_crisp_bw.toml", "quiet_crisp_bw.toml"},
    {"heirloom_classic_slide.toml", "grand_tour_classic_slide.toml"},
    {"heron_clear.toml", "shoreline_clear.toml"},
    {"honey_summer.toml", "afternoon_summer.toml"},
    {"jet_low_light.toml", "nightfall_low_light.toml"},
    {"juniper_pushed.toml", "wadi_pushed.toml"},
    {"juniper_street.toml", "wadi_street.toml"},
    {"kingfisher_dawn.toml", "summit_dawn.toml"},
    {"lantern_city_night.toml", "night_market_lights.toml"},
    {"lilac_dream.toml", "mirage_dream.toml"},
    {"linen_portrait.toml", "caravan_portrait.toml"},
    {"marble_natural.toml", "open_sky_natural.toml"},
    {"marigold_weekend.toml", "daytrip_weekend.toml"},
    {"mica_silver.toml", "glare_silver.toml"},
    {"mirage_instant.toml", "souvenir_instant.toml"},
    {"mist_airy.toml", "haze_airy.toml"},
    {"obsidian_night.toml", "midnight_streets.toml"},
    {"onyx_noir.toml", "noir_classic.toml"},
    {"peacock_landscape.toml", "zenith_landscape.toml"},
    {"petal_instant.toml", "snapshot_instant.toml"},
    {"quartz_landscape.toml", "salt_landscape.toml"},
    {"rust_redscale.toml", "red_canyon_redscale.toml"},
    {"sandstone_portrait.toml", "golden_hour_portrait.toml"},
    {"satin_daylight.toml", "horizon_daylight.toml"},
    {"sequin_neon.toml", "neon_city.toml"},
    {"shale_portrait.toml", "still_water_portrait.toml"},
    {"silk_matinee.toml", "full_sun_matinee.toml"},
    {"slate_documentary.toml", "nomad_documentary.toml"},
    {"soot_night_bw.toml", "blackout_night.toml"},
    {"taffeta_evening.toml", "evening_lamps.toml"},
    {"velvet_cinema.toml", "lamplight_cinema.toml"},
    {"wool_studio.toml", "shade_studio.toml"},
};

// Independent of the locale, and bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A file name up to its last dot; the whole name when it has none.
std::string_view stem_of(std::string_view name) {
    // Only the last extension goes: "a.b.toml" becomes "a.b". A name that starts with its only dot
    // becomes empty.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

std::span<const Rename> legacy_renames() { return RENAMES; }

// Accepts a name with or without its extension and answers in kind: "honey_200.toml" gives
// "afternoon_200.toml", and "honey_200" gives "afternoon_200". The match is exact in case, and an
// unlisted name comes back as it was.
std::string legacy_preset_name(std::string_view name) {
    for (const Rename& r : RENAMES) {
        if (name == r.old_name) return std::string(r.new_name);
        if (name == stem_of(r.old_name)) return std::string(stem_of(r.new_name));
    }
    return std::string(name);
}

// The prefix is kept and only the rest is looked up: "stock:honey_200" becomes
// "stock:afternoon_200". An id with neither prefix is returned unchanged, even if the table holds
// that name.
std::string legacy_look_id(std::string_view id) {
    for (std::string_view kind : {std::string_view("preset:"), std::string_view("stock:")})
        if (id.starts_with(kind))
            return std::string(kind) + legacy_preset_name(id.substr(kind.size()));
    return std::string(id);
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Comparing sizes first is sound because ASCII folding never changes the length. Letters outside
// ASCII must match byte for byte.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// ---- Texts of names ----

namespace {

// Unicode's character classes and simple case maps as the C library's
// UTF-8 locale has them.
locale_t unicode_locale() {
    // Made on first use, once even with several threads, and never freed, so it can be used until
    // the program ends. Where "C.UTF-8" cannot be had, the plain "C" locale takes its place.
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}

// Calls f once for each decoded sequence, valid or not. The walk moves on by the decoded length,
// so decode must report at least one byte or the loop would not end.
template <class F>
void for_each_char(std::string_view text, F&& f) {
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Sequence s = utf8::decode(text, at);
        f(s.valid ? s.code_point : U'\uFFFD');
        at += s.length;
    }
}

// Full case maps: the C library's one-to-one maps, and the characters whose
// full mapping is longer (the unconditional ones of Unicode's special
// casing that occur in names).
void append_lower(std::string& out, char32_t c) {
    // towlower_l can return only one character, so this two-character result is written out by
    // hand. Lowering may thus make a text longer than its source.
    if (c == 0x130) {  // İ: i and a combining dot above
        utf8::append(out, U'i');
        utf8::append(out, 0x307);
        return;
    }
    utf8::append(out,
                 static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), unicode_locale())));
}

void append_upper(std::string& out, char32_t c) {
    struct Special {
        char32_t from;
        std::u32string_view to;
    };
    // Capitals that need more than one character, which towupper_l cannot give: ß becomes "SS".
    // The table must be searched before the library is asked.
    static constexpr Special SPECIAL[] = {
        {0xDF, U"SS"},    {0x149, U"\u02BCN"}, {0x1F0, U"J\u030C"}, {0x587, U"\u0535\u0552"},
        {0xFB00, U"FF"},  {0xFB01, U"FI"},     {0xFB02, U"FL"},     {0xFB03, U"FFI"},
        {0xFB04, U"FFL"}, {0xFB05, U"ST"},     {0xFB06, U"ST"},
    };
    for (const Special& s : SPECIAL)
        if (s.from == c) {
            for (char32_t t : s.to) utf8::append(out, t);
            return;
        }
    utf8::append(out,
                 static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), unicode_locale())));
}

std::string ascii_raised(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

bool is_alphanumeric(char32_t c) {
    // ASCII is answered without the locale; beyond it, letters such as é count as alphanumeric.
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return ::iswalnum_l(static_cast<wint_t>(c), unicode_locale()) != 0;
}

// Adds to `out` without clearing it. Each character outside ASCII letters and digits gives one
// underscore, however many bytes it has, and runs are not merged: "Été 1" becomes "_t__1".
void slug_chars(std::string_view text, std::string& out) {
    for_each_char(text, [&](char32_t c) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
        else
            out += '_';
    });
}

std::string lowered(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_char(text, [&](char32_t c) { append_lower(out, c); });
    return out;
}

// Anything that is not a letter or digit ends a word, and runs of such characters make no empty
// ones: "Warm, Sepia 2" gives "warm", "sepia" and "2".
std::vector<std::string> slug_words(std::string_view name) {
    std::vector<std::string> words;
    std::string word;
    for_each_char(name, [&](char32_t c) {
        if (is_alphanumeric(c)) {
            append_lower(word, c);
        } else if (!word.empty()) {
            // A moved-from string holds an unspecified value, so it is cleared before the next
            // word is gathered.
            words.push_back(std::move(word));
            word.clear();
        }
    });
    // The last word has no separator after it to push it out.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string fitted_stem(std::string_view stem, std::size_t tail_bytes) {
    // The lengths are unsigned, so the inner minimum keeps the subtraction from wrapping: a tail
    // that uses up the whole limit leaves room for 0 bytes. Room is also kept for a suffix that
    // makes the name free.
    const std::size_t room =
        MAX_FILE_NAME_BYTES - std::min(MAX_FILE_NAME_BYTES, tail_bytes + FREE_NAME_SUFFIX_BYTES);
    if (stem.size() <= room) return std::string(stem);
    // Underscores at the end are removed only after a cut, which may fall just behind a separator;
    // a stem that fits keeps its own.
    std::string_view cut = utf8::prefix(stem, room);
    while (cut.ends_with('_')) cut.remove_suffix(1);
    return std::string(cut);
}

// "Golden -- Hour!" becomes "golden_hour". Letters outside ASCII are kept in lower case, unlike in
// slug_chars. A name without any letter or digit gets the fixed name, so the slug is not empty.
std::string look_file_slug(std::string_view name) {
    const std::vector<std::string> words = slug_words(name);
    if (words.empty()) return "lightroom_preset";
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += '_';
        out += w;
    }
    return fitted_stem(out, std::string_view(".toml").size());
}

std::vector<std::string> display_name_words(std::string_view stem, char32_t first,
                                            char32_t second) {
    // Starts with one empty piece, and a separator opens another only when the current one has
    // text. Runs of separators therefore collapse, and only the last piece can be empty, which the
    // pop after the walk removes.
    std::vector<std::string> pieces(1);
    for_each_char(stem, [&](char32_t c) {
        if (c == first || c == second) {
            if (!pieces.back().empty()) pieces.emplace_back();
        } else {
            utf8::append(pieces.back(), c);
        }
    });
    if (pieces.back().empty()) pieces.pop_back();
    for (std::string& w : pieces) {
        // These three abbreviations are raised whole, whatever their case: "quiet_crisp_bw" gives
        // "Quiet", "Crisp" and "BW". Other words change only in their first character.
        const std::string lower = ascii_lowered(w);
        if (lower == "lut" || lower == "bw" || lower == "nd") {
            w = ascii_raised(w);
            continue;
        }
        const utf8::Sequence s = utf8::decode(w, 0);
        std::string out;
        append_upper(out, s.valid ? s.code_point : U'\uFFFD');
        // With a string as its first argument, append takes the number as a start position: this
        // adds everything after the first character, not that many bytes.
        out.append(w, s.length);
        w = std::move(out);
    }
    return pieces;
}

std::string display_name(const std::filesystem::path& path) {
    // An empty path, or one that ends in a separator, has no stem and gives an empty name.
    // Otherwise "caravan_400.toml" reads "Caravan 400".
    if (!path.has_stem()) return {};
    const std::string stem = utf8::lossy(path.stem().native());
    std::string out;
    for (const std::string& w : display_name_words(stem, U'_', U' ')) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// Counts decoded characters, not bytes, and the ellipsis is one of the n. With n = 4, "abcdef"
// becomes "abc…" while "abcd" stays whole. With n = 0 any text that is not empty still gives the
// ellipsis alone.
std::string shorten_with_ellipsis(std::string_view text, std::size_t n) {
    std::size_t count = 0, cut = text.size();
    const std::size_t keep = n > 0 ? n - 1 : 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        // Notes the byte offset where the kept characters end; the walk goes on, since the total
        // decides whether to cut at all.
        if (count == keep) cut = at;
        at += utf8::decode(text, at).length;
    }
    if (count <= n) return std::string(text);
    std::string_view head = text.substr(0, cut);
    // Trailing white space goes before the ellipsis.
    while (!head.empty()) {
        // Steps back over continuation bytes (10xxxxxx) to where the last character starts. It is
        // dropped only if it is white space that fills the rest of the text: "ab cdef" cut to 4
        // first keeps "ab " and ends as "ab…".
        std::size_t start = head.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(head[start]) & 0xC0) == 0x80) --start;
        if (utf8::white_space_at(head, start) != head.size() - start) break;
        head = head.substr(0, start);
    }
    return fmt::format("{}…", head);
}

std::vector<std::string> lowercase_extensions(std::span<const std::string_view> extensions) {
    std::vector<std::string> out;
    out.reserve(extensions.size() * 2);
    // Each extension goes in twice, all lower and then all upper case: "jpg" gives "jpg" and
    // "JPG". Mixed forms such as "Jpg" are not produced.
    for (std::string_view e : extensions) {
        out.push_back(ascii_lowered(e));
        out.push_back(ascii_raised(e));
    }
    return out;
}

std::vector<std::string> paths_to_strings(std::span<const std::filesystem::path> paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(utf8::lossy(p.native()));
    return out;
}

// The views point into the text being read, which must outlive them. A blank line is an empty
// view, while nullopt means the end; a final newline adds no extra line.
std::optional<std::string_view> Lines::next() {
    if (rest.empty()) return std::nullopt;
    const std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    // The carriage return goes only together with a newline, so "a\r\nb" gives "a" and "b", but a
    // last line without a newline keeps its own.
    if (eol != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Passes over blank lines and paths that are not there, using them up. With the error code, exists
// does not throw on a path it cannot check; such a path is skipped too.
std::optional<std::filesystem::path> recent_lines_next(Lines& lines) {
    while (auto line = lines.next()) {
        if (line->empty()) continue;
        std::filesystem::path p{std::string(*line)};
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) return p;
    }
    return std::nullopt;
}

// One path for each line, blank or missing ones included, so positions match the lines of the
// text; recent_lines_next does not keep them.
std::optional<std::filesystem::path> roll_lines_next(Lines& lines) {
    if (auto line = lines.next()) return std::filesystem::path(std::string(*line));
    return std::nullopt;
}

std::vector<std::string> merge_source_names(std::span<const std::filesystem::path> frames,
                                            std::span<const std::size_t> chosen) {
    std::vector<std::string> out;
    out.reserve(chosen.size());
    for (std::size_t i : chosen) {
        // The index is not checked, so each entry in `chosen` must be below the size of `frames`.
        // Names come out in the chosen order, and a path without a file name gives an empty string
        // to keep the positions aligned.
        const auto& p = frames[i];
        out.push_back(p.has_filename() ? utf8::lossy(p.filename().native()) : std::string());
    }
    return out;
}

std::vector<std::string> font_family_names(const std::optional<std::string>& first,
                                           std::span<const std::string> names) {
    std::vector<std::string> out;
    out.reserve(names.size() + 1);
    // When `first` is set, all the other names sit one place later. A name found in both is listed
    // twice.
    if (first) out.push_back(*first);
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

// Divisions round down, so 119 seconds is "1 min ago". "Yesterday" means 24 to 48 hours back,
// whatever the calendar says, so the count of days starts at 2.
std::string time_ago(std::uint64_t seconds) {
    if (seconds < 60) return "just now";
    if (seconds < 3600) return fmt::format("{} min ago", seconds / 60);
    if (seconds < 86400) return fmt::format("{} h ago", seconds / 3600);
    if (seconds < 172800) return "yesterday";
    return fmt::format("{} days ago", seconds / 86400);
}

std::string time_ago(std::uint64_t then, std::uint64_t now) {
    // A time at or after `now`, as when the clock was set back, counts as 0 and reads "just now";
    // the unsigned difference would otherwise wrap to a huge age.
    return time_ago(now > then ? now - then : 0);
}

}  // namespace orvan::names
