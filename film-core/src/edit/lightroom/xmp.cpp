// The `crs:` settings reader, its lookups and the XML text helpers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "edit/lightroom/lightroom.h"
#include "support/number_text.h"
#include "support/text_file.h"
#include "support/utf8.h"

namespace orvan {
namespace lightroom {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// The bare prefix finds elements and attributes alike. It also matches inside a closing tag, where
// the "/" before it leads to the attribute form, and that gives up at the ">".
constexpr std::string_view kPrefix = "crs:";
constexpr std::string_view kCloseOpen = "</crs:";
// The ">" is left out so that items with attributes, such as xml:lang, are found too.
constexpr std::string_view kItem = "<rdf:li";
constexpr std::string_view kItemClose = "</rdf:li>";

// Plain ranges of ASCII keep the answer independent of the locale, and a byte of a multi-byte
// character ends the key.
bool is_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t key_end(std::string_view text, std::size_t from) {
    while (from < text.size() && is_key_char(text[from])) ++from;
    // When no key character follows, this is `from` itself, and callers use that to spot an empty
    // key.
    return from;
}

// The searches of one reading over one text. Single characters are found
// through a memo of the last answer (the reading asks in rising order, so
// each character is looked at once however malformed the text), and
// closing tags through an index of every "</crs:KEY>" built in one pass,
// so a text of many unclosed elements costs no more than a valid one.
class Searches {
  public:
    explicit Searches(std::string_view text) : text_(text) {
        // The text is walked from front to back, so the places stored for a key are in rising
        // order. The binary search in closing depends on that.
        for (std::size_t at = text.find(kCloseOpen); at != npos; at = text.find(kCloseOpen, at + 1)) {
            const std::size_t begin = at + kCloseOpen.size();
            const std::size_t end = key_end(text, begin);
            // The ">" must follow the key directly. "</crs:A >" is not indexed, and an element
            // closed that way counts as unclosed.
            if (end > begin && end < text.size() && text[end] == '>')
                closers_[text.substr(begin, end - begin)].push_back(at);
        }
    }

    // The first `c` at or after `from` and before `end`; npos when none.
    std::size_t next(char c, std::size_t from, std::size_t end) {
        // A character other than ">" and the double quote uses the memo of the single quote, so
        // another character needs a memo of its own before it can be searched here.
        Memo& m = c == '>' ? gt_ : c == '"' ? double_quote_ : single_quote_;
        // The last answer holds for a start between the old start and the place found, as no `c`
        // lies between them. With a ">" at 20 and a first search from 5, a search from 12 reuses
        // 20 and one from 21 looks again. An answer of npos holds for later starts too. The
        // initial `from` of npos makes the first call search.
        if (!(from >= m.from && (m.at == npos || from <= m.at))) m = {from, text_.find(c, from)};
        // The search runs over the whole text and the limit is applied afterwards, so the memo
        // stays valid for ranges with different ends.
        return m.at < end ? m.at : npos;
    }

    // Where the first "</crs:{key}>" at or after `from` begins, when it ends
    // by `end`.
    std::size_t closing(std::string_view key, std::size_t from, std::size_t end) const {
        const auto it = closers_.find(key);
        if (it == closers_.end()) return npos;
        const auto at = std::lower_bound(it->second.begin(), it->second.end(), from);
        // The whole tag must fit, and it may end exactly at `end`. For key "A" found at 10 the tag
        // takes 6 + 1 + 1 bytes, so an `end` of 18 is accepted and 17 is not.
        if (at == it->second.end() || *at + kCloseOpen.size() + key.size() + 1 > end) return npos;
        return *at;
    }

  private:
    struct Memo {
        std::size_t from = npos;
        std::size_t at = npos;
    };
    std::string_view text_;
    Memo gt_, double_quote_, single_quote_;
    // The keys are views into the text, so the text must outlive this object.
    std::map<std::string_view, std::vector<std::size_t>, std::less<>> closers_;
};

bool closes_itself(std::string_view text, std::size_t gt) { return gt > 0 && text[gt - 1] == '/'; }

// The first place from `i` that is not white space, or `end`.
std::size_t past_white_space(std::string_view text, std::size_t i, std::size_t end) {
    // White space can take several bytes, so the step is the length reported for it, and a length
    // of 0 ends the run.
    while (i < end)
        if (const std::size_t n = utf8::white_space_at(text, i))
            i += n;
        else
            break;
    return i;
}

// The `rdf:li` items of an element's content [begin, end) of `text`.
LightroomList list_items(std::string_view text, std::size_t begin, std::size_t end) {
    // The text is cut at the end but not at the start, so positions stay those of `text` and can
    // be passed on unchanged.
    const std::string_view within = text.substr(0, end);
    LightroomList items;
    std::size_t at = begin;
    for (;;) {
        const std::size_t open = within.find(kItem, at);
        if (open == npos) break;
        const std::size_t gt = within.find('>', open + kItem.size());
        if (gt == npos) break;
        if (closes_itself(within, gt)) {
            at = gt + 1;
            continue;
        }
        const std::size_t close = within.find(kItemClose, open);
        // An item without a usable closing tag ends the list, and the items read so far are kept.
        if (close == npos || close <= gt) break;
        // Trimming comes before decoding, so white space written as an entity survives: "&#32;"
        // gives an item of one space.
        items.push_back(decode_entities(utf8::trim(within.substr(gt + 1, close - gt - 1))));
        at = close + kItemClose.size();
    }
    return items;
}

// Walks [begin, end) from one "crs:" to the next and stores the settings it finds in `out`.
// `searches` must have been built over the same `text`, because nested calls share it and its
// positions count from the start of the whole text.
void read_range(std::string_view text, std::size_t begin, std::size_t end, int depth,
                Searches& searches, LightroomSettings& out) {
    // This bounds the recursion, so deeply nested input cannot use up the stack.
    if (depth > kMaxDepth) return;
    const std::string_view within = text.substr(0, end);
    std::size_t at = begin;
    for (;;) {
        const std::size_t found = within.find(kPrefix, at);
        if (found == npos) return;
        const std::size_t key_begin = found + kPrefix.size();
        const std::size_t key_stop = key_end(within, key_begin);
        // A prefix without a key is stepped over. Without moving `at`, the next search would find
        // the same place again.
        if (key_stop == key_begin) {
            at = key_begin;
            continue;
        }
        const std::string_view key = within.substr(key_begin, key_stop - key_begin);
        at = key_stop;  // where reading resumes unless a value is stored
        // The bounds test keeps the look at the previous character inside the range.
        if (found > begin && within[found - 1] == '<') {
            // Element form.
            const std::size_t gt = searches.next('>', key_stop, end);
            // Skipping a self-closing element leaves `at` just behind its key, so its attributes
            // are still read as settings of this level.
            if (gt == npos || closes_itself(within, gt)) continue;
            const std::size_t close = searches.closing(key, key_stop, end);
            // The body between the tags would have a negative length if the closing tag began
            // before the opening one ended.
            if (close == npos || close <= gt) continue;
            const std::size_t content = gt + 1;
            const std::string_view body = within.substr(content, close - content);
            LightroomValue value;
            // This test comes first, since a list usually starts with markup as well and would
            // otherwise be taken for nested settings.
            if (body.find(kItem) != npos) {
                value = list_items(within, content, close);
            } else if (utf8::trim(body).starts_with('<')) {
                LightroomSettings inner;
                // The nested settings go to a separate object. Just the Name among them is used,
                // and the others are dropped with it.
                read_range(text, content, close, depth + 1, searches, inner);
                const LightroomValue* name = inner.find("Name");
                value = name ? *name : LightroomValue(std::string());
            } else {
                value = decode_entities(utf8::trim(body));
            }
            // Inserting under a key that is already there replaces its value, so the last
            // occurrence in the text wins.
            out.insert(std::string(key), std::move(value));
            // Reading resumes behind the closing tag, which is 6 + key + 1 bytes long. Resuming
            // earlier would read the nested settings a second time, as settings of this level.
            at = close + kCloseOpen.size() + key.size() + 1;
        } else {
            // Attribute form: key, white space, "=", white space, a quoted value.
            std::size_t i = past_white_space(within, key_stop, end);
            if (i >= end || within[i] != '=') continue;
            i = past_white_space(within, i + 1, end);
            if (i >= end || (within[i] != '"' && within[i] != '\'')) continue;
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside.
            const std::size_t close = searches.next(within[i], i + 1, end);
            // Without a closing quote the value is given up, but reading goes on right behind the
            // key, and settings inside the broken value are still found.
            if (close == npos) continue;
            out.insert(std::string(key), decode_entities(within.substr(i + 1, close - i - 1)));
            at = close + 1;
        }
    }
}

std::optional<char32_t> reference(std::string_view body) {
    // body after "#": "x" and hex digits, or decimal digits; one optional "+".
    const bool hex = body.starts_with('x');
    if (hex) body.remove_prefix(1);
    if (body.starts_with('+')) body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : body) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        // The value is at most 0xFFFFFFFF before this step, so times 16 plus 15 fits easily into
        // 64 bits. For "x41" it goes 4, then 4 * 16 + 1 = 65.
        v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    // Surrogates and values past 0x10FFFF are not characters and have no valid UTF-8 form, so the
    // reference is refused.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(v);
}

// The view points into `v` and lasts as long as that value is neither changed nor removed. An
// empty list gives nothing, while an empty text gives an empty view.
std::optional<std::string_view> first_text(const LightroomValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    const auto& items = std::get<LightroomList>(v);
    if (items.empty()) return std::nullopt;
    return items.front();
}

}  // namespace

LightroomSettings read_settings(std::string_view xmp) { return read_settings_at(xmp, 0); }

LightroomSettings read_settings_at(std::string_view xmp, int depth) {
    LightroomSettings out;
    // Checked here as well as in read_range, so that a call that is too deep does not pay for
    // indexing the closing tags.
    if (depth > kMaxDepth) return out;
    Searches searches(xmp);
    read_range(xmp, 0, xmp.size(), depth, searches, out);
    return out;
}

// The result is a view into `xmp`, neither trimmed nor decoded. Unlike the settings reader this
// searches the text directly, without an index.
std::optional<std::string_view> element_text(std::string_view xmp, std::string_view key) {
    const std::string open = "<crs:" + std::string(key);
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = xmp.find(open, at);
        if (found == npos) return std::nullopt;
        const std::size_t after = found + open.size();
        if (after >= xmp.size()) return std::nullopt;
        const char c = xmp[after];
        // The name must end here, or a search for "Look" would stop at "LookTable". A "/" is not
        // accepted either, so "<crs:Look/>" is passed over and the search goes on.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '>') {
            const std::size_t gt = xmp.find('>', after);
            // Once the name fits, a failure ends the search: a later element of the same name is
            // not tried.
            if (gt == npos || closes_itself(xmp, gt)) return std::nullopt;
            const std::string close = "</crs:" + std::string(key) + ">";
            const std::size_t end = xmp.find(close, gt + 1);
            if (end == npos) return std::nullopt;
            return xmp.substr(gt + 1, end - gt - 1);
        }
        at = found + 1;
    }
}

std::string decode_entities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t amp = s.find('&', at);
        if (amp == npos) {
            out.append(s.substr(at));
            return out;
        }
        out.append(s.substr(at, amp - at));
        // The body is at most 9 bytes: the first ";" within 10 bytes of "&".
        const std::size_t semi = s.substr(0, std::min(s.size(), amp + 11)).find(';', amp + 1);
        if (semi == npos) {
            // The "&" alone is copied and the scan goes on right behind it, so an entity that
            // starts within those bytes is still decoded.
            out += '&';
            at = amp + 1;
            continue;
        }
        const std::string_view body = s.substr(amp + 1, semi - amp - 1);
        if (body == "lt")
            out += '<';
        else if (body == "gt")
            out += '>';
        else if (body == "amp")
            out += '&';
        else if (body == "quot")
            out += '"';
        else if (body == "apos")
            out += '\'';
        else if (const auto code = body.starts_with('#') ? reference(body.substr(1)) : std::nullopt)
            utf8::append(out, *code);
        else
            out.append(s.substr(amp, semi - amp + 1));
        // The scan continues in the input and does not look at what was written, so text is
        // decoded one level deep.
        at = semi + 1;
    }
}

std::string escape_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going character by character means that the "&" of an entity just written is not escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The value is escaped but the key is written as it is, so it must be made of key characters to be
// read back. The tag around the attribute is left to the caller.
void push_attribute(std::string& out, std::string_view key, std::string_view value) {
    out += "\n   crs:";
    out += key;
    out += "=\"";
    out += escape_xml(value);
    out += '"';
}

std::expected<std::string, std::string> read_xmp_file(const std::filesystem::path& path) {
    return files::read_text(path, kMaxXmpBytes);
}

}  // namespace lightroom

void LightroomSettings::remove(std::string_view key) {
    // A key that is not there is passed over quietly.
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

void LightroomSettings::remove_prefixed(std::string_view prefix) {
    // An empty prefix matches every key and so removes all settings.
    std::erase_if(values_, [&](const auto& kv) { return kv.first.starts_with(prefix); });
}

const LightroomValue* LightroomSettings::find(std::string_view key) const {
    const auto it = values_.find(key);
    // The pointer leads into the stored settings and must not be used after the key is removed.
    return it == values_.end() ? nullptr : &it->second;
}

const LightroomList* LightroomSettings::list(std::string_view key) const {
    const LightroomValue* v = find(key);
    // A missing key and a text value both give null, so a caller that must tell them apart needs
    // find.
    return v ? std::get_if<LightroomList>(v) : nullptr;
}

std::optional<std::string_view> LightroomSettings::raw_text(std::string_view key) const {
    const LightroomValue* v = find(key);
    return v ? lightroom::first_text(*v) : std::nullopt;
}

std::optional<std::string_view> LightroomSettings::text(std::string_view key) const {
    const auto raw = raw_text(key);
    if (!raw) return std::nullopt;
    const std::string_view t = utf8::trim(*raw);
    // A value of white space counts as missing here, while raw_text still returns it.
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<float> LightroomSettings::number(std::string_view key) const {
    const auto raw = raw_text(key);
    if (!raw) return std::nullopt;
    // The plus signs are dropped after trimming, so " +12 " becomes "12". Presets often write
    // positive amounts with a sign.
    std::string_view t = utf8::trim(*raw);
    while (t.starts_with('+')) t.remove_prefix(1);
    return number_text::read_float(t);
}

std::optional<float> LightroomSettings::finite_number(std::string_view key) const {
    const auto v = number(key);
    // isfinite refuses NaN as well as both infinities, so callers can calculate with the result
    // directly.
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

std::optional<float> LightroomSettings::flag(std::string_view key) const {
    const auto t = text(key);
    if (!t) return std::nullopt;
    // A value that is present but is not "1" gives 0, so callers can tell switched off from not
    // set.
    return *t == "1" ? 1.0f : 0.0f;
}

bool LightroomSettings::has_toning() const {
    for (const auto& [key, value] : values_) {
        const std::string_view k = key;
        if (!k.starts_with("SplitToning") && !k.starts_with("ColorGrade")) continue;
        // Hues and balances are passed over, as they have no effect while the saturations and
        // luminances are zero.
        if (!k.ends_with("Sat") && !k.ends_with("Saturation") && !k.ends_with("Lum")) continue;
        const auto v = number(k);
        // One value other than zero settles the answer. A negative luminance counts, and a text
        // that is not a number is ignored.
        if (v && *v != 0) return true;
    }
    return false;
}

}  // namespace orvan
