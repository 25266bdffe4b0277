/*
 * Finds the camera and lens records that best fit the names written in a photo. Names are cut into
 * lower-case tokens, and two names are scored by the share of tokens they have in common, with
 * identical order breaking ties. A camera search filters by maker and then takes the best score. A
 * lens search narrows by the camera's mount, refuses names whose focal range or f-number
 * contradict, then scores the rest and requires a calibration set usable for the crop factor.
 */
#include "lens/matching.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "support/sort.h"
#include "support/utf8.h"

namespace orvan::matching {
namespace {

// Unicode letters and lower case through the C library's UTF-8 character
// tables (the same on every run, whatever the process locale); ASCII alone
// when that locale is missing.
locale_t unicode_ctype() {
    // Created once on first use and kept for the life of the process. It is null when the locale
    // is missing, which is why each caller tests it before use.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return loc;
}

bool is_letter(char32_t c) {
    // ASCII is answered without the locale, so these results hold even when the locale could not
    // be made.
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const locale_t loc = unicode_ctype();
    return loc && iswalpha_l(static_cast<wint_t>(c), loc);
}

bool is_lower_letter(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    const locale_t loc = unicode_ctype();
    return loc && iswlower_l(static_cast<wint_t>(c), loc);
}

char32_t to_lower(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    const locale_t loc = unicode_ctype();
    return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

// ASCII digits only, which are the ones from_chars can read back as a number.
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes outside ASCII must be identical, so accented letters of different case count as different
// here.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// A decimal number read whole, or none.
std::optional<float> number(std::string_view text) {
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// The Dice coefficient of two token lists.
float dice(std::span<const std::string> ta, std::span<const std::string> tb) {
    // Two empty lists would otherwise divide 0 by 0.
    if (ta.empty() || tb.empty()) return 0;
    // Each token of the second list can be paired once. Without this, "a a" against "a" would
    // count two matches and score 4/3; with it the score is 2/3.
    std::vector<bool> used(tb.size(), false);
    std::size_t common = 0;
    for (const std::string& t : ta)
        for (std::size_t j = 0; j < tb.size(); ++j)
            if (!used[j] && tb[j] == t) {
                used[j] = true;
                ++common;
                break;
            }
    // "50mm f/1.8" has four tokens and "AF 50mm f/1.8" five; four are shared, so the score is 8/9,
    // about 0.89. Extra words on either side lower it.
    return 2.0f * static_cast<float>(common) / static_cast<float>(ta.size() + tb.size());
}

// The tokens must come from the same name, because the hyphen that marks a range is lost in them
// and is looked up in the name itself.
std::optional<std::pair<float, float>> focal_range_of(std::span<const std::string> t,
                                                      std::string_view name) {
    const auto mm = std::find(t.begin(), t.end(), "mm");
    if (mm == t.end() || mm == t.begin()) return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(mm - t.begin());
    const auto longest = number(t[i - 1]);
    if (!longest) return std::nullopt;
    float shortest = *longest;
    if (i >= 2) {
        const auto s = number(t[i - 2]);
        // "18-55mm" has the tokens 18, 55, mm and contains "18-", so it gives (18, 55). In "f/2.8
        // 50mm" the 2.8 also stands before the 50, but "2.8-" does not occur, so the result is
        // (50, 50).
        if (s && *s < *longest && name.find(t[i - 2] + "-") != std::string_view::npos)
            shortest = *s;
    }
    return std::pair{shortest, *longest};
}

// A name as matching reads it, worked out once: cut to MAX_NAME_BYTES, its
// tokens, and the focal range and f-number written in it.
struct Name {
    // A view, not a copy: it lasts only as long as the text it points into.
    std::string_view text;
    std::vector<std::string> tokens;
    std::optional<std::pair<float, float>> focal;
    std::optional<float> f;
};

Name read_name(std::string_view text) {
    Name n;
    n.text = utf8::prefix(text, MAX_NAME_BYTES);
    // Tokens are made from the cut text and the focal range from those tokens, so this order
    // matters and an overlong name costs no more than the limit.
    n.tokens = tokens(n.text);
    n.focal = focal_range_of(n.tokens, n.text);
    n.f = f_number(n.text);
    return n;
}

// The two names carry no contradicting focal range or f-number.
bool numbers_agree(const Name& a, const Name& b) {
    // A value missing on either side is no contradiction: "50mm" agrees with "50mm f/1.8". Both
    // ends of a range must agree, so 18-55 and 18-135 do not.
    if (a.focal && b.focal &&
        !(agree(a.focal->first, b.focal->first) && agree(a.focal->second, b.focal->second)))
        return false;
    return !(a.f && b.f && !agree(*a.f, *b.f));
}

// How well a photo's name matches a database entry: the similarity, and
// whether the tokens are the same in the same order. An exact match beats a
// fuzzy one of equal similarity (EOS 30D and EOS D30 have the same tokens).
struct Score {
    float similarity = 0;
    bool exact = false;
};

// `a` ranks at least as high as `b`.
bool at_least(const Score& a, const Score& b) {
    if (sort::total_less(a.similarity, b.similarity)) return false;
    if (sort::total_less(b.similarity, a.similarity)) return true;
    // Reached at equal similarity; false only when b is exact and a is not. Two equal scores
    // therefore each rank at least as high as the other, and the caller's choice of test decides
    // whether the earlier or later one wins.
    return a.exact || !b.exact;
}

Score score_of(const Name& name, const Name& model) {
    // Two names without tokens would compare equal, so an empty model is kept from counting as
    // exact.
    return {dice(name.tokens, model.tokens), !model.tokens.empty() && name.tokens == model.tokens};
}

// The best score between `name` and any of `models`.
Score best_score(const Name& name, std::span<const Name> models) {
    Score best;
    for (const Name& m : models) {
        const Score s = score_of(name, m);
        // Replaced only by a strictly better score, so the result is the highest one among the
        // aliases, and 0 when there are none.
        if (!at_least(best, s)) best = s;
    }
    return best;
}

std::vector<Name> read_names(std::span<const std::string> names) {
    std::vector<Name> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(read_name(n));
    return out;
}

}  // namespace

std::vector<std::string> tokens(std::string_view name) {
    std::vector<std::string> out;
    std::string current;
    bool current_digits = false;
    bool last_taken_digit = false;
    const auto finish = [&] {
        // A moved-from string has an unspecified value, so it is cleared before the next token is
        // built.
        if (!current.empty()) out.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t at = 0; at < name.size();) {
        const utf8::Sequence s = utf8::decode(name, at);
        // A badly encoded byte becomes the replacement character, which is no letter, so it
        // separates tokens.
        const char32_t c = s.valid ? s.code_point : 0xFFFD;
        at += s.length;
        // A point belongs to a number when a digit was taken before it and a digit follows; at has
        // already moved past the point, so name[at] is the next byte. "1.8" stays one token, while
        // the point in "f.2" separates.
        const bool stop_in_number =
            c == '.' && last_taken_digit && at < name.size() && is_digit(name[at]);
        const bool digit = is_digit(c) || stop_in_number;
        if (!digit && !is_letter(c)) {
            finish();
            continue;
        }
        // A change between letters and digits starts a new token even without a separator, so
        // "50mm" and "50 mm" both give 50 and mm.
        if (!current.empty() && current_digits != digit) finish();
        current_digits = digit;
        utf8::append(current, digit ? c : to_lower(c));
        last_taken_digit = digit;
    }
    finish();
    return out;
}

// Only the first token is compared, so a maker's short name matches its longer company form. Names
// without tokens match nothing.
bool same_name(std::string_view a, std::string_view b) {
    const auto ta = tokens(a), tb = tokens(b);
    return !ta.empty() && !tb.empty() && ta.front() == tb.front();
}

float similarity(std::string_view a, std::string_view b) { return dice(tokens(a), tokens(b)); }

std::optional<std::pair<float, float>> focal_range(std::string_view name) {
    return focal_range_of(tokens(name), name);
}

std::optional<float> f_number(std::string_view name) {
    const std::string lower = lower_ascii(name);
    // Each pattern is tried over the whole name before the next, so the explicit "f/" and "1:" win
    // over a bare f wherever they stand.
    for (const std::string_view pattern : {"f/", "1:", "f"}) {
        for (std::size_t at = lower.find(pattern); at != std::string::npos;
             at = lower.find(pattern, at + 1)) {
            if (pattern == "f" && at > 0) {
                const unsigned char before = static_cast<unsigned char>(lower[at - 1]);
                // The f of af-s is no f-number; bytes of other scripts count as letters.
                if (before >= 0x80 || is_letter(before) || is_digit(before)) continue;
            }
            std::string_view run =
                sort::digit_run(std::string_view(lower).substr(at + pattern.size()));
            while (!run.empty() && run.back() == '.') run.remove_suffix(1);
            // An occurrence with no number after it is passed over and the search goes on. The
            // first number read settles the answer, and a 0 there means none instead of a further
            // search.
            if (const auto v = number(run)) {
                if (*v > 0) return *v;
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// The tolerance is 5% of the larger value: 18 and 18.5 agree (0.5 against 0.925), 50 and 55 do not
// (5 against 2.75).
bool agree(float a, float b) noexcept { return std::fabs(a - b) <= 0.05f * std::max(a, b); }

std::optional<CalibrationSet> calibration_for(const LensEntry& lens, std::optional<float> crop) {
    const CalibrationSet* best = nullptr;
    for (const CalibrationSet& set : lens.calibrations) {
        if (!set.has_entries()) continue;
        // With an unknown crop factor nothing can be compared, so the first set with entries is
        // taken.
        if (!crop) return set;
        // A set with a larger crop factor was measured on a smaller frame and does not cover the
        // photo's corners, so it is passed over; 1% is allowed for rounding. Among the rest the
        // largest factor wins: for a photo at 1.5 and sets at 1, 1.5 and 1.6 the limit is 1.515
        // and the 1.5 set is chosen.
        if (!(set.crop_factor <= *crop * 1.01f)) continue;
        if (!best || !sort::total_less(set.crop_factor, best->crop_factor)) best = &set;
    }
    if (!best) return std::nullopt;
    return *best;
}

bool starts_lower_case(std::string_view name) {
    if (name.empty()) return false;
    const utf8::Sequence s = utf8::decode(name, 0);
    return s.valid && is_lower_letter(s.code_point);
}

bool any_name_matches(std::span<const std::string> names, std::string_view mount) {
    return std::ranges::any_of(
        names, [&](const std::string& n) { return ascii_equal_ignoring_case(n, mount); });
}

FittingMounts::FittingMounts(std::string_view camera_mount, std::span<const MountEntry> mounts) {
    // The camera's own mount fits even when no mount record names it. Names are stored in ASCII
    // lower case, and fit must lower its names in the same way to find them.
    names_.insert(lower_ascii(camera_mount));
    // Every record of that name adds its compatible mounts, but theirs are not followed in turn.
    for (const MountEntry& entry : mounts)
        if (ascii_equal_ignoring_case(entry.name, camera_mount))
            for (const std::string& c : entry.compat) names_.insert(lower_ascii(c));
}

// One shared mount is enough; a lens that lists no mount fits no camera.
bool FittingMounts::fit(const LensEntry& lens) const {
    return std::ranges::any_of(
        lens.mount, [&](const std::string& m) { return names_.contains(lower_ascii(m)); });
}

bool mount_matches(const LensEntry& lens, std::string_view camera_mount,
                   std::span<const MountEntry> mounts) {
    // Builds the set anew for a single question; a loop over many lenses should build one
    // FittingMounts and reuse it, as best_lens does.
    return FittingMounts(camera_mount, mounts).fit(lens);
}

std::optional<CameraEntry> find_camera(std::span<const CameraEntry> cameras, std::string_view make,
                                       std::string_view model) {
    const Name wanted = read_name(model);
    const auto make_tokens = tokens(utf8::prefix(make, MAX_NAME_BYTES));
    const CameraEntry* best = nullptr;
    Score best_so_far;
    for (const CameraEntry& camera : cameras) {
        // An empty make skips this filter. A make that is given but holds no tokens matches no
        // camera, and neither does a record without a maker.
        if (!make.empty() && std::ranges::none_of(camera.maker, [&](const std::string& m) {
                const auto t = tokens(utf8::prefix(m, MAX_NAME_BYTES));
                return !t.empty() && !make_tokens.empty() && t.front() == make_tokens.front();
            }))
            continue;
        if (camera.model.empty()) continue;
        const Score score = best_score(wanted, read_names(camera.model));
        // With three tokens on each side and two shared the score is 0.67 and the camera is
        // refused; three shared out of three and four give 0.86 and pass.
        if (!(score.similarity >= 0.7f)) continue;
        // On equal scores the later record replaces the earlier one, so the order of the records
        // matters.
        if (!best || at_least(score, best_so_far)) {
            best = &camera;
            best_so_far = score;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<LensMatch> best_lens(std::span<const LensEntry> lenses,
                                   std::span<const MountEntry> mounts, std::string_view name,
                                   const CameraEntry* camera, std::optional<float> crop) {
    const Name wanted = read_name(name);
    const LensEntry* best = nullptr;
    std::optional<CalibrationSet> best_set;
    Score best_so_far;
    // Built once before the loop. Without a camera there is no mount to test and every lens stays
    // in the running.
    const std::optional<FittingMounts> fitting =
        camera ? std::optional<FittingMounts>(std::in_place, camera->mount, mounts) : std::nullopt;
    for (const LensEntry& lens : lenses) {
        if (fitting && !fitting->fit(lens)) continue;
        if (lens.model.empty()) continue;
        const std::vector<Name> models = read_names(lens.model);
        // All of a lens's model names must agree with the wanted numbers; a single contradicting
        // alias rules the lens out.
        if (!std::ranges::all_of(models, [&](const Name& m) { return numbers_agree(wanted, m); }))
            continue;
        const Score score = best_score(wanted, models);
        // The limit is lower than for cameras, as contradicting focal lengths and f-numbers have
        // been ruled out already.
        if (!(score.similarity >= 0.6f)) continue;
        if (best && !at_least(score, best_so_far)) continue;
        auto set = calibration_for(lens, crop);
        // A lens without a usable set must not become the best, or it would push out a
        // lower-scoring one that can be corrected. The three best values change together below,
        // after this test.
        if (!set) continue;
        best = &lens;
        best_set = std::move(set);
        best_so_far = score;
    }
    if (!best) return std::nullopt;
    return LensMatch{*best, std::move(*best_set), best_so_far.similarity};
}

}  // namespace orvan::matching
