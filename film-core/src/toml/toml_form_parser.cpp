// The TOML 1.0 reader: text to a tree of values, each with its byte span.
// Our own, so that every message and every span is the one users are shown.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "support/utf8.h"
#include "toml/toml_form.h"

namespace orvan::toml_form {

namespace {

// How a table or array came about; decides what later lines may add to it.
enum Origin : std::uint8_t {
    // The value a fresh Value starts with. The root table keeps it, and an inline table carries it
    // while its members are still being read.
    built = 0,
    implicit = 1,  // a prefix of a header's key
    header = 2,    // defined by its own [header]
    dotted = 3,    // defined through dotted keys
    // Header and dotted-key walks stop at this mark, so `a = {b = 1}` followed by `a.c = 2` or
    // `[a.c]` is an error.
    inline_ = 4,   // an inline table or array: complete as written
    array_of_tables = 5,
};

// Nested values and key parts count against this one limit. It bounds the recursion of parsing and
// also of `sort_members` and `freeze`, which walk the finished tree by calling themselves.
constexpr std::size_t MAX_DEPTH = 128;

// Besides scanning bare keys, this finds where an unquoted word ends, so an error can mark the
// whole word instead of its first byte.
bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Tab is let through, but LF and CR count as control characters. Scanners that accept line ends
// must therefore handle them before asking this.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// One part of a dotted key. The text has its quotes removed and escapes resolved, while the span
// covers the key as written, quotes included.
struct KeyPart {
    std::string text;
    Span span;
};

}  // namespace

// A recursive descent over one text with a single cursor, `p_`. A parsing step returns true with
// the cursor just past what it read, or false after recording an error through `fail`; callers
// simply pass the false up. An instance serves one text, because the error, the cursor and the key
// indexes are not reset.
class Parser {
  public:
    // Keeps only a view, so the caller's text must outlive the parser. Results do not depend on
    // it, since `run` makes an owned copy for them.
    explicit Parser(std::string_view text) : s_(text) {}

    Result<Document> run() {
        Document doc;
        // The copy is shared by the document and any error, so spans can still be shown after the
        // caller's text is gone. It must be made before the first check that can fail, because
        // `fail` attaches it.
        doc.source = std::make_shared<const std::string>(s_);
        source_ = doc.source;
        doc.root = Value::table();
        doc.root.span_ = {0, 0};
        // `root_` and `current_` point into the local `doc`, so it must stay in place until
        // parsing has ended.
        root_ = &doc.root;
        current_ = root_;
        // Dereferencing `error_` relies on the rule that a step gives false only after an error
        // was recorded. A new step that returns false silently would break this.
        if (!check_utf8() || !document()) return std::unexpected(std::move(*error_));
        // Must come last: sorting moves members around, which makes the positions held in the key
        // indexes stale.
        sort_members(doc.root);
        return doc;
    }

  private:
    // ---- errors ----
    bool fail(Span at, std::string message, std::initializer_list<std::string_view> expected = {}) {
        // The first error wins. A later failure while the call chain unwinds cannot replace the
        // more exact one. The result is false in either case, so callers can write `return
        // fail(...)`.
        if (error_) return false;
        if (expected.size() != 0) {
            // Joins the alternatives behind the message: "unexpected content" with newline and `#`
            // becomes "unexpected content, expected newline, `#`".
            message += ", expected ";
            bool first = true;
            for (std::string_view e : expected) {
                if (!first) message += ", ";
                message += e;
                first = false;
            }
        }
        Error e;
        e.message = std::move(message);
        e.span = at;
        e.source = source_;
        error_ = std::move(e);
        return false;
    }
    bool fail_here(std::string message, std::initializer_list<std::string_view> expected = {}) {
        // Marks the one byte at the cursor. At the end of the text the minimum makes the span
        // empty rather than letting it reach past the source.
        return fail({p_, std::min(p_ + 1, s_.size())}, std::move(message), expected);
    }

    // Runs over the whole text before any syntax is read, so string and key scanning can copy
    // bytes without checking them again. It also means a bad byte near the end is reported ahead
    // of a syntax error near the start.
    bool check_utf8() {
        for (std::size_t i = 0; i < s_.size();) {
            const utf8::Sequence seq = utf8::decode(s_, i);
            if (!seq.valid) return fail({i, i + 1}, "invalid value");
            i += seq.length;
        }
        return true;
    }

    // ---- scanning ----
    bool eof() const { return p_ >= s_.size(); }
    // Gives a zero byte past the end, which lets lookahead skip bounds checks. A real zero byte in
    // the text looks the same, so `eof()` is what tells the two apart.
    char peek(std::size_t ahead = 0) const {
        return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0';
    }
    // Near the end of the text the compared piece is merely shorter, so the answer is false and
    // nothing is read out of bounds.
    bool starts(std::string_view t) const { return s_.substr(p_, t.size()) == t; }
    void skip_ws() {
        while (!eof() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }
    // True for LF and CRLF but not for a lone CR, which callers leave to be reported as an error.
    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
    // A line end (LF or CRLF); a lone CR is an error.
    bool newline() {
        // False means either "no line end here" or "an error was recorded". Callers first check
        // that the cursor is at LF or CR, so for them false is always an error.
        if (peek() == '\n') return ++p_, true;
        if (peek() == '\r') {
            if (peek(1) == '\n') return p_ += 2, true;
            return fail_here("carriage return must be followed by newline");
        }
        return false;
    }
    bool comment() {
        // At '#': the rest of the line; control characters are not allowed.
        ++p_;
        while (!eof() && s_[p_] != '\n') {
            const auto c = static_cast<unsigned char>(s_[p_]);
            // Stops before the CR of a CRLF so that the line end is left for the caller. A CR
            // followed by anything else falls through to the control character check and fails.
            if (c == '\r' && peek(1) == '\n') break;
            if (is_control(c)) return fail_here("invalid comment character");
            ++p_;
        }
        return true;
    }
    // Whitespace, comments and line ends inside arrays.
    bool skip_ws_comments_newlines() {
        for (;;) {
            skip_ws();
            if (peek() == '#') {
                if (!comment()) return false;
            } else if (peek() == '\n' || peek() == '\r') {
                if (!newline()) return false;
            } else {
                return true;
            }
        }
    }
    // After a key-value pair or a header: nothing but a comment up to the line end.
    bool end_of_line() {
        // Keeps one statement to a line: `a = 1 b = 2` fails at `b` with "unexpected content". The
        // end of the text counts as a line end, so the last line needs no line feed.
        skip_ws();
        if (peek() == '#' && !comment()) return false;
        if (eof()) return true;
        if (peek() == '\n' || peek() == '\r') return newline();
        if (peek() == '=') return fail_here("extra assignment between key-value pairs");
        return fail_here("unexpected content", {"newline", "`#`"});
    }

    // ---- document ----
    bool document() {
        // Each turn handles one blank line, comment, header or pair. A header only moves
        // `current_`, and the pairs after it go into that table until the next header.
        while (true) {
            skip_ws();
            if (eof()) return true;
            const char c = peek();
            if (c == '#') {
                if (!comment() || !end_of_line()) return false;
            } else if (c == '\n' || c == '\r') {
                if (!newline()) return false;
            } else if (c == '[') {
                if (!table_header() || !end_of_line()) return false;
            } else {
                if (!key_value(*current_, false, current_depth_) || !end_of_line()) return false;
            }
        }
    }

    // ---- keys ----
    bool simple_key(KeyPart& out) {
        // Remembered before the quotes are consumed, so the span of a quoted key includes them.
        const std::size_t begin = p_;
        const char c = peek();
        if (c == '"') {
            // Checked before the one-line reader, which would otherwise take the first two quotes
            // for an empty key and stumble over the third.
            if (starts("\"\"\"")) return fail_here("keys cannot be multi-line basic strings");
            if (!basic_string(out.text)) return false;
        } else if (c == '\'') {
            if (starts("'''")) return fail_here("keys cannot be multi-line literal strings");
            if (!literal_string(out.text)) return false;
        } else if (is_bare_key_char(c)) {
            while (!eof() && is_bare_key_char(s_[p_])) ++p_;
            out.text.assign(s_.substr(begin, p_ - begin));
        } else if (c == '=' || c == '.' || c == ']') {
            // Catches an absent part: `= 1`, `a..b` and `[]` all arrive here with the cursor on
            // the character that should have followed a name.
            return fail_here("unquoted keys cannot be empty");
        } else if (eof() || c == '\n' || c == '\r') {
            return fail_here("invalid key-value pair");
        } else {
            return fail_here("invalid key-value pair");
        }
        out.span = {begin, p_};
        return true;
    }
    // `depth` is how many tables deep the key starts: every part is one
    // table deeper, and the tree is walked recursively, so the parts count
    // against the same limit as nested values.
    bool dotted_key(std::vector<KeyPart>& parts, std::size_t depth) {
        // Blanks around the dots are skipped, so `a . b` gives the same two parts as `a.b`. On
        // success at least one part has been added, which is why callers may use `parts.back()`
        // unchecked.
        for (;;) {
            skip_ws();
            KeyPart part;
            if (!simple_key(part)) return false;
            parts.push_back(std::move(part));
            // Tested as each part arrives, so an overlong key stops at the first part too many.
            // With `depth` 2, as under `[a.b]`, up to 126 parts fit.
            if (depth + parts.size() > MAX_DEPTH) return fail(parts.back().span, "recursion limit");
            skip_ws();
            if (peek() != '.') return true;
            ++p_;
        }
    }

    // ---- key-value pairs ----
    bool key_value(Value& table, bool in_inline, std::size_t depth) {
        // Reads key, `=` and value, then attaches the value to `table`. Top-level lines and inline
        // tables share it; `in_inline` changes which characters may end the pair and how errors
        // are worded.
        std::vector<KeyPart> parts;
        if (in_inline && peek() == '=') return fail_here("missing key for inline table element");
        if (!dotted_key(parts, depth)) return false;
        skip_ws();
        if (peek() != '=') {
            if (in_inline) return fail_here("invalid inline table element", {"`.`", "`=`"});
            if (eof() || at_newline() || peek() == '#')
                return fail_here("key with no value", {"`=`"});
            return fail_here("missing assignment between key-value pairs", {"`.`", "`=`"});
        }
        ++p_;
        skip_ws();
        if (peek() == '=') return fail_here("extra `=`");
        if (eof() || at_newline() || peek() == '#' ||
            (in_inline && (peek() == ',' || peek() == '}')))
            return fail_here("missing value for key");
        Value v;
        // The value is read in full before the tree is touched, so a malformed value is reported
        // ahead of a duplicate key. For the depth, under `[a.b]` the line `c.d = [1]` passes 2 + 2
        // - 1 = 3, and the array then counts itself as level 4.
        if (!value(v, depth + parts.size() - 1)) return false;
        // Walk the dotted prefix, then place the last key.
        Value* t = &table;
        // For `a.b.c = 1` this finds or creates `a` and then `b`, leaving `t` at `b`, where `c` is
        // placed. Tables made here are marked `dotted`, so a later `a.b.d = 2` may join them.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            Value* next = lookup(*t, parts[i].text);
            if (!next) {
                Value sub = Value::table();
                sub.origin_ = dotted;
                sub.span_ = parts[i].span;
                next = &insert(*t, parts[i], std::move(sub));
            } else if (next->kind_ == Kind::table) {
                if (next->origin_ == inline_)
                    return fail(parts[i].span,
                                "cannot extend value of type inline table with a dotted key");
                // A table opened by a header may not be extended from another table's lines: after
                // `[a.b]`, a `b.c = 1` under `[a]` fails here. The same goes for a table that
                // exists only as a header's prefix.
                if (next->origin_ == header || next->origin_ == implicit)
                    return fail(parts[i].span, "duplicate key");
            } else if (next->kind_ == Kind::array) {
                return fail(parts[i].span, "cannot extend value of type array with a dotted key");
            } else {
                return fail(parts[i].span, "duplicate key");
            }
            t = next;
        }
        // Any earlier use of the name counts, whatever its kind, so a value can never be
        // overwritten and member names stay unique within a table.
        if (lookup(*t, parts.back().text)) return fail(parts.back().span, "duplicate key");
        insert(*t, parts.back(), std::move(v));
        return true;
    }

    // While parsing, members are appended and found through a per-table hash
    // index (a sorted insert would make large tables quadratic); they are
    // sorted once at the end.
    std::unordered_map<std::string, std::size_t>& index_of(Value& table) {
        // The index is made on first use, and its number is stored in the Value itself, so it
        // still belongs to the table after the Value is moved into its parent. Adding an index can
        // move the others, so the returned reference must not be kept across a call for another
        // table.
        if (table.parse_id_ == UINT32_MAX) {
            table.parse_id_ = static_cast<std::uint32_t>(index_.size());
            index_.emplace_back();
        }
        return index_[table.parse_id_];
    }
    Value* lookup(Value& table, const std::string& key) {
        auto& index = index_of(table);
        const auto it = index.find(key);
        // The pointer goes into the member vector and holds only until the next insert into the
        // same table.
        return it == index.end() ? nullptr : &table.members_[it->second].value;
    }
    Value& insert(Value& table, const KeyPart& key, Value v) {
        // The position is recorded before the push, when the size equals the index the new member
        // will get. The caller must have made sure that the key is absent: `emplace` would keep
        // the old position while a second member was appended.
        index_of(table).emplace(key.text, table.members_.size());
        table.members_.push_back(Member{key.text, key.span, std::move(v)});
        return table.members_.back().value;
    }
    static void sort_members(Value& v) {
        if (v.kind_ == Kind::table) {
            // Keys are unique here, so the unstable sort has no ties to disturb. Byte order is
            // what the Value interface promises for members.
            std::sort(v.members_.begin(), v.members_.end(),
                      [](const Member& a, const Member& b) { return a.key < b.key; });
            for (Member& m : v.members_) sort_members(m.value);
            // Drops the link to an index that no longer matches the order and that goes away with
            // the parser.
            v.parse_id_ = UINT32_MAX;
        } else if (v.kind_ == Kind::array) {
            for (Value& e : v.elements_) sort_members(e);
        }
    }

    // ---- table headers ----
    bool table_header() {
        const std::size_t begin = p_;
        // The two brackets must be adjacent: `[ [a]]` is taken for a plain header and then fails
        // at the second bracket.
        const bool array = starts("[[");
        p_ += array ? 2 : 1;
        std::vector<KeyPart> parts;
        // Starts from depth 0 because a header's key is always taken from the root, not from the
        // table that was current before it.
        if (!dotted_key(parts, 0)) return false;
        skip_ws();
        if (array) {
            if (!starts("]]")) {
                if (eof() || at_newline()) return fail_here("unclosed table", {"`]]`"});
                return fail_here("invalid table", {"`.`", "`]]`"});
            }
            p_ += 2;
        } else {
            if (peek() != ']') {
                if (eof() || at_newline()) return fail_here("unclosed table", {"`]`"});
                return fail_here("invalid table", {"`.`", "`]`"});
            }
            ++p_;
        }
        const Span header_span{begin, p_};
        Value* t = root_;
        // Walks every part but the last. For `[a.b.c]` on an empty document, `a` and `b` are
        // created as `implicit`, which leaves each free to get its own header later.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            Value* next = lookup(*t, parts[i].text);
            if (!next) {
                Value sub = Value::table();
                sub.origin_ = implicit;
                sub.span_ = header_span;
                next = &insert(*t, parts[i], std::move(sub));
            } else if (next->kind_ == Kind::array && next->origin_ == array_of_tables) {
                // A header below an array of tables means its latest element: after two
                // `[[items]]`, `[items.size]` belongs to the second. The list is never empty here,
                // since it gets its first element in the same call that creates it.
                next = &next->elements_.back();
            } else if (next->kind_ != Kind::table || next->origin_ == inline_) {
                // Plain values, inline tables and arrays written as values cannot contain a
                // header's table. Dotted tables pass, so `[a.b.c]` may add a table beneath a `b`
                // made by dotted keys.
                return fail(parts[i].span, "duplicate key");
            }
            t = next;
        }
        const KeyPart& last = parts.back();
        Value* existing = lookup(*t, last.text);
        if (array) {
            Value element = Value::table();
            element.origin_ = header;
            element.span_ = header_span;
            if (!existing) {
                Value list = Value::array();
                list.origin_ = array_of_tables;
                list.span_ = header_span;
                existing = &insert(*t, last, std::move(list));
            } else if (existing->kind_ != Kind::array || existing->origin_ != array_of_tables) {
                // Refuses to mix the two ways of writing an array: `[[a]]` cannot append to `a =
                // [{}]`, nor turn a table `[a]` into a list.
                return fail(last.span, "duplicate key");
            }
            existing->elements_.push_back(std::move(element));
            // Taken after the push, because growing the vector may move its elements and leave
            // earlier pointers to them invalid.
            current_ = &existing->elements_.back();
            current_depth_ = parts.size();
            return true;
        }
        if (!existing) {
            Value sub = Value::table();
            sub.origin_ = header;
            sub.span_ = header_span;
            current_ = &insert(*t, last, std::move(sub));
            current_depth_ = parts.size();
            return true;
        }
        // Only a table known so far as a prefix may get its header. After `[a.b]`, one `[a]` is
        // accepted and changes the origin to `header`; a second `[a]` then fails here.
        if (existing->kind_ != Kind::table || existing->origin_ != implicit)
            return fail(last.span, "duplicate key");
        existing->origin_ = header;
        existing->span_ = header_span;
        current_ = existing;
        current_depth_ = parts.size();
        return true;
    }

    // ---- values ----
    bool value(Value& out, std::size_t depth) {
        // Picks the reader from the first character. Those readers replace `out` as a whole, so
        // the span is set only afterwards, from the remembered start to the cursor.
        const std::size_t begin = p_;
        const char c = peek();
        bool ok;
        if (c == '"') {
            out = Value::string({});
            ok = starts("\"\"\"") ? multiline_string(out.text_, '"') : basic_string(out.text_);
        } else if (c == '\'') {
            out = Value::string({});
            ok = starts("'''") ? multiline_string(out.text_, '\'') : literal_string(out.text_);
        } else if (c == '[') {
            ok = array(out, depth + 1);
        } else if (c == '{') {
            ok = inline_table(out, depth + 1);
        } else if (c == 't' || c == 'f') {
            // Any word starting with t or f goes to the boolean reader, which reports the whole
            // word when it is something else.
            ok = boolean(out);
        } else if (c == '+' || c == '-' || is_digit(c) || starts("inf") || starts("nan")) {
            ok = number_or_datetime(out);
        } else if (is_bare_key_char(c)) {
            std::size_t e = p_;
            while (e < s_.size() && is_bare_key_char(s_[e])) ++e;
            // Marks the entire bare word, so `name = abc` points at all of `abc`.
            return fail({p_, e}, "string values must be quoted");
        } else if (c == ']' || c == '}' || c == ',') {
            return fail_here("missing value");
        } else {
            return fail_here("invalid value");
        }
        if (!ok) return false;
        out.span_ = {begin, p_};
        return true;
    }

    bool boolean(Value& out) {
        std::size_t e = p_;
        while (e < s_.size() && is_bare_key_char(s_[e])) ++e;
        // The whole word is compared, so `truex` is rejected instead of being read as `true` with
        // a rest.
        const std::string_view word = s_.substr(p_, e - p_);
        if (word == "true" || word == "false") {
            out = Value::boolean(word == "true");
            p_ = e;
            return true;
        }
        return fail({p_, e}, "string values must be quoted");
    }

    bool array(Value& out, std::size_t depth) {
        if (depth > MAX_DEPTH) return fail_here("recursion limit");
        // Kept so that an array still open at the end of the text is reported at its bracket, not
        // at the last byte.
        const std::size_t open = p_;
        ++p_;
        out = Value::array();
        // Marks the array as complete, which stops a later `[[key]]` from appending to it.
        out.origin_ = inline_;
        for (;;) {
            if (!skip_ws_comments_newlines()) return false;
            if (eof()) return fail({open, open + 1}, "unclosed array", {"`]`"});
            // Reached for an empty array and also after a comma, which is how a trailing comma as
            // in `[1, 2,]` is accepted.
            if (peek() == ']') return ++p_, true;
            if (peek() == ',') return fail_here("extra comma in array");
            Value element;
            if (!value(element, depth)) return false;
            out.elements_.push_back(std::move(element));
            if (!skip_ws_comments_newlines()) return false;
            if (eof()) return fail({open, open + 1}, "unclosed array", {"`]`"});
            if (peek() == ']') return ++p_, true;
            if (peek() == '=') return fail_here("unexpected `=` in array");
            if (peek() != ',') return fail_here("missing comma between array elements");
            ++p_;
            if (!skip_ws_comments_newlines()) return false;
            if (peek() == ',') return fail_here("extra comma in array");
        }
    }

    bool inline_table(Value& out, std::size_t depth) {
        if (depth > MAX_DEPTH) return fail_here("recursion limit");
        const std::size_t open = p_;
        ++p_;
        out = Value::table();
        skip_ws();
        if (peek() == '}') {
            // The empty table is settled on its own, because in the loop below a closing brace in
            // this place counts as a misplaced comma.
            ++p_;
            out.origin_ = inline_;
            return true;
        }
        for (;;) {
            skip_ws();
            if (eof() || at_newline())
                return fail({open, open + 1}, "unclosed inline table", {"`}`"});
            if (peek() == ',') return fail_here("extra comma in inline table");
            // Past the empty case, a brace here can only follow a comma, so `{a = 1,}` fails.
            // Arrays allow the trailing comma, inline tables do not.
            if (peek() == '}') return fail_here("extra comma in inline table");
            if (!key_value(out, true, depth)) return false;
            skip_ws();
            if (peek() == '}') {
                ++p_;
                break;
            }
            if (eof() || at_newline())
                return fail({open, open + 1}, "unclosed inline table", {"`}`"});
            if (peek() != ',') return fail_here("missing comma between key-value pairs");
            ++p_;
        }
        // Done only after the last pair. Until then the tables made by dotted keys stay `dotted`,
        // so `{a.b = 1, a.c = 2}` can put both keys into `a`.
        freeze(out);
        return true;
    }
    // Tables made through dotted keys inside an inline table are complete too.
    static void freeze(Value& v) {
        if (v.kind_ == Kind::table) {
            v.origin_ = inline_;
            for (Member& m : v.members_) freeze(m.value);
        }
    }

    // ---- strings ----
    bool escape(std::string& out, bool multiline) {
        // At the backslash.
        const std::size_t at = p_;
        ++p_;
        if (eof()) return fail({at, p_}, "missing escaped value");
        const char c = s_[p_];
        switch (c) {
            case 'b':
                out += '\b';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'f':
                out += '\f';
                break;
            case 'r':
                out += '\r';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'u':
            case 'U': {
                // Eight hex digits fill exactly 32 bits, so `cp` cannot wrap before the range
                // check below.
                const std::size_t n = c == 'u' ? 4 : 8;
                ++p_;
                std::uint32_t cp = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    if (!is_hex(peek())) return fail({at, p_}, "too few unicode value digits");
                    const char h = s_[p_++];
                    cp = cp * 16 +
                         static_cast<std::uint32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                // Surrogates and numbers above the last code point have no UTF-8 form and are
                // refused, which keeps the resulting string valid.
                if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                    return fail({at, p_}, multiline ? "invalid multi-line basic string"
                                                    : "invalid basic string");
                utf8::append(out, cp);
                // Returns directly because the cursor is already past the last digit. The
                // one-letter escapes leave through the shared step at the end of the function
                // instead.
                return true;
            }
            default:
                if (multiline && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                    // A line-ending backslash: trim whitespace and line ends.
                    std::size_t q = p_;
                    while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\t')) ++q;
                    // Blanks may stand between the backslash and the line end, but nothing else
                    // may. At the end of the text this passes, and the string reader then reports
                    // the missing close.
                    if (q < s_.size() && s_[q] != '\n' && s_[q] != '\r')
                        return fail({at, p_ + 1}, "invalid multi-line basic string");
                    p_ = q;
                    // Takes any number of blank lines and the indentation of the next line with
                    // text, adding nothing to the string.
                    for (;;) {
                        while (!eof() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
                        if (peek() == '\n' || peek() == '\r') {
                            if (!newline()) return false;
                        } else {
                            return true;
                        }
                    }
                }
                return fail({at, p_ + 1},
                            multiline ? "invalid multi-line basic string" : "invalid basic string");
        }
        ++p_;
        return true;
    }

    // A one-line string between `quote`s; escapes only in the basic form.
    bool line_string(std::string& out, char quote) {
        const bool basic = quote == '"';
        const char* invalid = basic ? "invalid basic string" : "invalid literal string";
        const std::size_t open = p_;
        ++p_;
        for (;;) {
            // A one-line string must close on its own line, so the error spans from the opening
            // quote to where the line broke off.
            if (eof() || at_newline() || peek() == '\r') return fail({open, p_}, invalid);
            const char c = s_[p_];
            if (c == quote) return ++p_, true;
            if (basic && c == '\\') {
                if (!escape(out, false)) return false;
                // `escape` has already moved the cursor past the sequence, so the common step at
                // the end of the loop must be skipped.
                continue;
            }
            if (is_control(static_cast<unsigned char>(c))) return fail_here(invalid);
            out += c;
            ++p_;
        }
    }
    bool basic_string(std::string& out) { return line_string(out, '"'); }
    bool literal_string(std::string& out) { return line_string(out, '\''); }

    // A multi-line string between three `quote`s; escapes only in the basic
    // form. Up to two quotes may stand right before the closing three.
    bool multiline_string(std::string& out, char quote) {
        const bool basic = quote == '"';
        const char* invalid =
            basic ? "invalid multi-line basic string" : "invalid multi-line literal string";
        const std::string_view delimiter = basic ? "\"\"\"" : "'''";
        const std::size_t open = p_;
        p_ += 3;
        // A line end right after the opening quotes is not part of the string; later ones are.
        if (peek() == '\n' || peek() == '\r') {
            if (!newline()) return false;
        }
        for (;;) {
            if (eof()) return fail({open, open + 3}, invalid);
            if (starts(delimiter)) {
                std::size_t run = 0;
                while (peek(run) == quote) ++run;
                // Counts the whole run of quotes, because the closing three are its last three. A
                // run of 5 leaves 5 - 3 = 2 quotes as content, while 6 or more cannot be split
                // that way.
                if (run > 5) return fail_here(invalid);
                out.append(run - 3, quote);
                p_ += run;
                return true;
            }
            const char c = s_[p_];
            if (basic && c == '\\') {
                if (!escape(out, true)) return false;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (!newline()) return false;
                // A CRLF is stored as a single LF, so the value does not depend on the line ends
                // of the source.
                out += '\n';
                continue;
            }
            if (is_control(static_cast<unsigned char>(c))) return fail_here(invalid);
            out += c;
            ++p_;
        }
    }

    // ---- numbers and date-times ----
    std::size_t digits_at(std::size_t q, std::size_t n) const {
        // Counts at most `n` digits from `q` and stops at the end of the text, so it can be asked
        // about any position.
        std::size_t k = 0;
        while (k < n && q + k < s_.size() && is_digit(s_[q + k])) ++k;
        return k;
    }

    bool number_or_datetime(Value& out) {
        // Decided by shape before any number is read. Four digits and a hyphen commit to a date,
        // so `1234-5` is reported as a bad date and not as a number with a stray sign.
        if (digits_at(p_, 4) == 4 && peek(4) == '-') return datetime(out);
        if (digits_at(p_, 2) == 2 && peek(2) == ':') return datetime(out);
        return number(out);
    }

    bool datetime(Value& out) {
        const std::size_t begin = p_;
        // Reads a field of exactly two digits and checks its range. It records no error itself;
        // the callers turn its false into one that covers the whole token.
        auto two = [&](std::size_t q, int lo, int hi, int& v) {
            if (digits_at(q, 2) != 2) return false;
            v = (s_[q] - '0') * 10 + (s_[q + 1] - '0');
            return v >= lo && v <= hi;
        };
        auto time_at = [&](std::size_t q, std::size_t& end) {
            int h, m, sec;
            if (!two(q, 0, 23, h) || q + 2 >= s_.size() || s_[q + 2] != ':' ||
                !two(q + 3, 0, 59, m) || q + 5 >= s_.size() || s_[q + 5] != ':' ||
                !two(q + 6, 0, 60, sec))
                return false;
            // Steps over the eight characters of `hh:mm:ss`. A fraction may have any number of
            // digits but needs at least one.
            q += 8;
            if (q < s_.size() && s_[q] == '.') {
                const std::size_t n = digits_at(q + 1, s_.size());
                if (n == 0) return false;
                q += 1 + n;
            }
            end = q;
            return true;
        };
        std::size_t q = p_;
        if (peek(2) == ':') {
            // The start is passed by value and the end by reference, so using `q` for both works:
            // it changes only when the time was read in full.
            if (!time_at(q, q)) return fail({begin, token_end(begin)}, "invalid value");
        } else {
            int month, day;
            if (!two(q + 5, 1, 12, month) || q + 7 >= s_.size() || s_[q + 7] != '-' ||
                !two(q + 8, 1, 31, day))
                return fail({begin, token_end(begin)}, "invalid value");
            const int year = (s_[q] - '0') * 1000 + (s_[q + 1] - '0') * 100 +
                             (s_[q + 2] - '0') * 10 + (s_[q + 3] - '0');
            static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // The day table allows 29 for February, and this decides whether the year has that
            // day. 1900 divides by 100 but not by 400, so 29 February 1900 is refused, while 2000
            // passes.
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            if (day > DAYS[month - 1] || (month == 2 && day == 29 && !leap))
                return fail({begin, token_end(begin)}, "invalid value");
            q += 10;
            const char sep = q < s_.size() ? s_[q] : '\0';
            // With a space as separator, two digits must follow for a time to be assumed.
            // Otherwise the value ends as a plain date and the space is left to the caller, as in
            // `2024-05-01 # note`.
            if ((sep == 'T' || sep == 't' || sep == ' ') && digits_at(q + 1, 2) == 2) {
                if (!time_at(q + 1, q)) return fail({begin, token_end(begin)}, "invalid value");
                // An offset is looked for only after a date with a time. A bare time leaves a
                // following `Z` unread, and the caller then rejects it.
                const char z = q < s_.size() ? s_[q] : '\0';
                if (z == 'Z' || z == 'z') {
                    ++q;
                } else if (z == '+' || z == '-') {
                    int oh, om;
                    if (!two(q + 1, 0, 23, oh) || q + 3 >= s_.size() || s_[q + 3] != ':' ||
                        !two(q + 4, 0, 59, om))
                        return fail({begin, token_end(begin)}, "invalid value");
                    q += 6;
                }
            }
        }
        p_ = q;
        // The text is kept as written, with its separator and fraction digits, and is not
        // converted to a point in time.
        out = Value::datetime(std::string(s_.substr(begin, q - begin)));
        return true;
    }

    std::size_t token_end(std::size_t q) const {
        // A hyphen is already a bare key character, so signs, dots and colons all stay in the
        // token. An error then marks the whole malformed number.
        while (q < s_.size() &&
               (is_bare_key_char(s_[q]) || s_[q] == '.' || s_[q] == '+' || s_[q] == ':'))
            ++q;
        return q;
    }

    bool number(Value& out) {
        const std::size_t begin = p_;
        const std::size_t end = token_end(begin);
        const std::string_view t = s_.substr(begin, end - begin);
        const Span span{begin, end};
        // The full token is consumed first; the checks below work on the copy in `t` and need no
        // cursor.
        p_ = end;
        std::size_t i = 0;
        bool negative = false;
        if (t[0] == '+' || t[0] == '-') {
            negative = t[0] == '-';
            i = 1;
            if (i < t.size() && (t[i] == '+' || t[i] == '-'))
                return fail(span, "redundant numeric sign");
        }
        // The sign is taken off for the checks on form. In the loop below `1e-5` passes because
        // its hyphen follows an `e`, while `1-5` is refused.
        const std::string_view body = t.substr(i);
        // A sign may only lead the number or its exponent.
        for (std::size_t k = 1; k < body.size(); ++k)
            if ((body[k] == '+' || body[k] == '-') && body[k - 1] != 'e' && body[k - 1] != 'E')
                return fail(span, "unexpected sign");
        if (body == "inf" || body == "nan") {
            double v = body == "inf" ? HUGE_VAL : std::numeric_limits<double>::quiet_NaN();
            out = Value::float64(negative ? -v : v);
            // Sets the sign bit of a NaN explicitly, so `nan` is positive and `-nan` negative
            // whatever the negation above produced.
            if (body == "nan") out.number_ = std::copysign(out.number_, negative ? -1.0 : 1.0);
            return true;
        }
        if (body.empty()) return fail(span, "invalid integer number");
        if (!is_digit(body[0]))
            return fail(span, i == 0 ? "string values must be quoted" : "invalid float");
        // Must come before the test for a float, since `e` is also a hexadecimal digit and `0x1e5`
        // would otherwise be taken for one with an exponent.
        if (body.size() >= 2 && body[0] == '0' &&
            (body[1] == 'x' || body[1] == 'o' || body[1] == 'b' || body[1] == 'X' ||
             body[1] == 'O' || body[1] == 'B')) {
            if (body[1] == 'X' || body[1] == 'O' || body[1] == 'B')
                return fail(span, "radix must be lowercase");
            if (i != 0) return fail(span, "integers with a radix cannot be signed");
            const char r = body[1];
            const unsigned base = r == 'x' ? 16 : (r == 'o' ? 8 : 2);
            const char* what = r == 'x'   ? "invalid hexadecimal number"
                               : r == 'o' ? "invalid octal number"
                                          : "invalid binary number";
            return integer_digits(out, body.substr(2), base, false, span, what);
        }
        const bool is_float = body.find_first_of(".eE") != std::string_view::npos;
        if (!is_float) {
            if (body.size() > 1 && body[0] == '0') {
                // A lone `0` is fine, but `07` and `0_7` are not.
                if (is_digit(body[1]) || body[1] == '_')
                    return fail(span, "unexpected leading zero");
            }
            return integer_digits(out, body, 10, negative, span, "invalid integer number");
        }
        return float_number(out, t, span);
    }

    bool underscores_ok(std::string_view d, Span span) {
        for (std::size_t k = 0; k < d.size(); ++k) {
            if (d[k] != '_') continue;
            // The edge tests come first and short-circuit, so the neighbours are read only when
            // both exist. Hex digits are accepted for any base here; a letter in a decimal number
            // is refused later by the digit check.
            if (k == 0 || k + 1 == d.size() || d[k - 1] == '_' || d[k + 1] == '_' ||
                !is_hex(d[k - 1]) || !is_hex(d[k + 1]))
                return fail(span, "`_` may only go between digits");
        }
        return true;
    }

    bool integer_digits(Value& out, std::string_view d, unsigned base, bool negative, Span span,
                        const char* what) {
        if (d.empty()) return fail(span, what);
        if (!underscores_ok(d, span)) return false;
        unsigned __int128 mag = 0;
        bool overflow = false;
        for (char c : d) {
            if (c == '_') continue;
            unsigned digit;
            if (is_digit(c))
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return fail(span, what);
            if (digit >= base) return fail(span, what);
            const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
            // Asks in advance whether `mag * base + digit` would pass 128 bits. The loop goes on
            // after an overflow, so an invalid character further along is still reported as a
            // malformed number.
            if (mag > (max - digit) / base) overflow = true;
            mag = mag * base + digit;
        }
        // Beyond 128 bits (for a negative number: below the signed 128-bit range).
        const unsigned __int128 i128_min_mag = static_cast<unsigned __int128>(1) << 127;
        if (overflow || (negative && mag > i128_min_mag))
            return fail(span, "integer number overflowed");
        // Gives the value its kind; sign and magnitude are then written directly, because the
        // factory takes only 64 bits. A magnitude too large for a record's field is kept, so the
        // reader can name it in its message.
        out = Value::integer(0);
        // Zero never carries a sign, so `-0` and `0` are the same integer.
        out.negative_ = negative && mag != 0;
        out.magnitude_ = mag;
        return true;
    }

    bool float_number(Value& out, std::string_view t, Span span) {
        // Grammar: [sign] int-part [. digits] [e [sign] digits], int-part
        // without leading zeros, underscores only between digits.
        std::size_t k = 0;
        if (t[k] == '+' || t[k] == '-') ++k;
        // Reads one run of digits from `k` on and is used for the whole part, the fraction and the
        // exponent. An empty run fails, so `1.` and `1e` are errors.
        auto digits = [&](bool allow_leading_zero) -> bool {
            const std::size_t start = k;
            while (k < t.size() && (is_digit(t[k]) || t[k] == '_')) ++k;
            const std::string_view d = t.substr(start, k - start);
            if (d.empty() || d.front() == '_' || d.back() == '_' ||
                d.find("__") != std::string_view::npos) {
                if (!d.empty() && d.find('_') != std::string_view::npos)
                    return fail(span, "`_` may only go between digits");
                return fail(span, "invalid float");
            }
            if (!allow_leading_zero && d.size() > 1 && d[0] == '0')
                return fail(span, "unexpected leading zero");
            return true;
        };
        // Only the whole part refuses leading zeros: `01.5` fails, while `1.05` and `1e06` are
        // fine.
        if (!digits(false)) return false;
        if (k < t.size() && t[k] == '.') {
            ++k;
            if (!digits(true)) return false;
        }
        if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
            ++k;
            if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
            if (!digits(true)) return false;
        }
        if (k != t.size()) return fail(span, "invalid float");
        // `from_chars` accepts neither underscores nor a leading plus, and a plus in the exponent
        // means nothing, so both characters are dropped: `+1_000.5e+3` becomes `1000.5e3`.
        std::string clean;
        for (char c : t)
            if (c != '_' && c != '+') clean += c;
        double v = 0;
        const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
        // The library reports both ends of the range with this one code and leaves `v` unchanged,
        // so the text itself has to tell which end it was.
        if (r.ec == std::errc::result_out_of_range) {
            // Too large is an error; too small is a zero of the same sign.
            if (magnitude_positive(clean)) return fail(span, "floating-point number overflowed");
            v = clean[0] == '-' ? -0.0 : 0.0;
        } else if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) {
            return fail(span, "invalid float");
        }
        out = Value::float64(v);
        return true;
    }

    // Whether a decimal text out of the double range is too large (not too small).
    static bool magnitude_positive(std::string_view t) {
        const std::size_t e = t.find_first_of("eE");
        if (e == std::string_view::npos) {
            // Only a long run of integer digits can leave the range.
            const std::string_view whole = t.substr(0, t.find('.'));
            // Without an exponent, a nonzero digit before the point means the number was too
            // large. If the whole part is just zero, a long fraction made it too small.
            return whole.find_first_of("123456789") != std::string_view::npos;
        }
        long long exponent = 0;
        const std::size_t from = e + 1 + (e + 1 < t.size() && t[e + 1] == '+' ? 1 : 0);
        const auto r = std::from_chars(t.data() + from, t.data() + t.size(), exponent);
        if (r.ec == std::errc::result_out_of_range) return t[from] != '-';
        return exponent > 0;
    }

    std::string_view s_;
    std::shared_ptr<const std::string> source_;
    // The cursor, a byte offset into `s_`. Spans are made from it, so they are byte offsets too.
    std::size_t p_ = 0;
    Value* root_ = nullptr;
    // The table that pairs outside inline tables go to. It stays valid between headers because
    // those pairs grow only this table and the ones below it, never the vector that holds it.
    Value* current_ = nullptr;
    std::size_t current_depth_ = 0;  // tables between the root and current_
    std::optional<Error> error_;
    // One map per table that has been searched, from key to position in its members. The entry's
    // number here is the table's `parse_id_`, so entries are only ever appended.
    std::vector<std::unordered_map<std::string, std::size_t>> index_;
};

Result<Document> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace orvan::toml_form
