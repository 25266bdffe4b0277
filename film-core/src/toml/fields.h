#pragma once
// Records described once: a table of fields (key, member, whether it must
// be given or is left out of what is written while at its default, and an
// optional check with its place in the record's order of checks) drives
// reading, writing and checking a record.
//
// Usage:
//
//   template <>
//   struct toml_form::RecordTable<MyRecord> {
//       static constexpr std::string_view name = "MyRecord";
//       static constexpr std::array fields = {
//           toml_form::field<&MyRecord::name>("name", toml_form::Presence::required),
//           toml_form::field<&MyRecord::iso>("iso"),
//       };
//   };
//   auto record = toml_form::read_record<MyRecord>(reader, value);
//   toml_form::TextSink sink(writer);
//   toml_form::write_fields(sink, record);
//
// A member's TOML value comes from `Codec<T>` of its type: floats, strings,
// float arrays and rows, optionals (written only when present) and records
// with a table of their own (sub-tables) are here; a module adds codecs for
// its own types (enumerations by name, say).

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toml/toml_form.h"

namespace orvan::toml_form {

// Where a written record goes: the document writer (`TextSink`) or a value
// tree of the caller's own.
class Sink {
  public:
    virtual void field(std::string_view key, Value v) = 0;
    virtual void begin_table(std::string_view key) = 0;
    virtual void end_table() = 0;

  protected:
    ~Sink() = default;
};

class TextSink final : public Sink {
  public:
    explicit TextSink(Writer& w) : w_(w) {}
    void field(std::string_view key, Value v) override { w_.field(key, v); }
    void begin_table(std::string_view key) override { w_.begin_table(key); }
    void end_table() override { w_.end_table(); }

  private:
    Writer& w_;
};

enum class Presence : std::uint8_t {
    required,            // "missing field" when left out
    defaulted,           // left out: the member keeps its default; always written
    omitted_at_default,  // as defaulted, and not written while at the default
};

using Check = std::expected<void, std::string>;

template <class R>
struct Field {
    std::string_view key;
    Presence presence = Presence::defaulted;
    Result<void> (*read)(const Reader&, const Value&, R&) = nullptr;
    void (*write)(Sink&, std::string_view, const R&, Presence) = nullptr;
    // Float members: each value that is not finite replaced by the fallback's.
    void (*make_finite)(R&, const R&) = nullptr;
    // The field's check, and its place (from 1) in the record's order of
    // checks; a record's checks may run in an order other than its keys'.
    Check (*check)(const R&) = nullptr;
    int check_order = 0;

    constexpr Field checked(int order, Check (*rule)(const R&)) const {
        Field f = *this;
        f.check = rule;
        f.check_order = order;
        return f;
    }
};

template <class T>
struct Codec;

// The name (as in "invalid type: ..., expected struct Name") and the fields
// of a record type, specialised for each record.
template <class T>
struct RecordTable;

template <class R, std::size_t N>
constexpr std::array<FieldSpec, N> specs_of(const std::array<Field<R>, N>& fields) {
    std::array<FieldSpec, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = FieldSpec{fields[i].key, fields[i].presence == Presence::required};
    return out;
}

// The keys and whether each is required, in record order.
template <class R>
std::span<const FieldSpec> field_specs() {
    static constexpr auto specs = specs_of(RecordTable<R>::fields);
    return specs;
}

// Reads a record from a table or its positional array; keys left out keep
// the record's defaults.
template <class R>
Result<R> read_record(const Reader& r, const Value& v) {
    static constexpr auto& fields = RecordTable<R>::fields;
    R out;
    auto ok = r.record(v, RecordSpec{RecordTable<R>::name, field_specs<R>()},
                       [&](std::size_t f, const Value& x) { return fields[f].read(r, x, out); });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

// Writes the record's fields in record order into the current table.
template <class R>
void write_fields(Sink& sink, const R& record) {
    for (const auto& f : RecordTable<R>::fields) f.write(sink, f.key, record, f.presence);
}

// Runs the record's checks in their order; the first problem found.
template <class R>
Check check_fields(const R& record) {
    static constexpr auto& fields = RecordTable<R>::fields;
    static constexpr auto order = [] {
        std::array<std::size_t, fields.size()> out{};
        std::size_t n = 0;
        for (int rank = 1;; ++rank) {
            const std::size_t before = n;
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].check && fields[i].check_order == rank) out[n++] = i;
            if (n == before) break;
        }
        std::size_t checked = 0;
        for (const auto& f : fields) checked += f.check != nullptr;
        if (n != checked) throw "every check needs a place of its own in the order";
        return std::pair{out, n};
    }();
    for (std::size_t k = 0; k < order.second; ++k)
        if (auto ok = fields[order.first[k]].check(record); !ok) return ok;
    return {};
}

// Every float of the record that is not finite replaced by the one of
// `fallback`, so that what is written reads back.
template <class R>
void make_finite(R& record, const R& fallback) {
    for (const auto& f : RecordTable<R>::fields)
        if (f.make_finite) f.make_finite(record, fallback);
}

template <class T>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using record = R;
    using type = T;
};

template <class T>
inline constexpr bool is_float_array = false;
template <std::size_t N>
inline constexpr bool is_float_array<std::array<float, N>> = true;

template <class T>
T as_read(T v) {
    return v;
}

// The field of `Member`, its value read and written by the member type's
// codec; `Settle` adjusts a value read before it is kept (a clamp, say).
template <auto Member, auto Settle = &as_read<typename MemberOf<decltype(Member)>::type>>
constexpr Field<typename MemberOf<decltype(Member)>::record> field(
    std::string_view key, Presence presence = Presence::defaulted) {
    using R = typename MemberOf<decltype(Member)>::record;
    using T = typename MemberOf<decltype(Member)>::type;
    Field<R> f;
    f.key = key;
    f.presence = presence;
    f.read = [](const Reader& r, const Value& v, R& record) -> Result<void> {
        auto x = Codec<T>::read(r, v);
        if (!x) return std::unexpected(std::move(x.error()));
        record.*Member = Settle(std::move(*x));
        return {};
    };
    f.write = [](Sink& sink, std::string_view k, const R& record, Presence p) {
        static const R defaults{};
        if (p == Presence::omitted_at_default && record.*Member == defaults.*Member) return;
        Codec<T>::write(sink, k, record.*Member);
    };
    if constexpr (std::is_same_v<T, float>) {
        f.make_finite = [](R& record, const R& fallback) {
            if (!std::isfinite(record.*Member)) record.*Member = fallback.*Member;
        };
    } else if constexpr (is_float_array<T>) {
        f.make_finite = [](R& record, const R& fallback) {
            for (std::size_t i = 0; i < (record.*Member).size(); ++i)
                if (!std::isfinite((record.*Member)[i]))
                    (record.*Member)[i] = (fallback.*Member)[i];
        };
    }
    return f;
}

template <>
struct Codec<float> {
    static Result<float> read(const Reader& r, const Value& v) { return r.f32(v); }
    static void write(Sink& s, std::string_view key, float v) { s.field(key, Value::float32(v)); }
};

template <>
struct Codec<std::int32_t> {
    static Result<std::int32_t> read(const Reader& r, const Value& v) { return r.i32(v); }
    static void write(Sink& s, std::string_view key, std::int32_t v) {
        s.field(key, Value::integer(v));
    }
};

template <>
struct Codec<std::uint8_t> {
    static Result<std::uint8_t> read(const Reader& r, const Value& v) { return r.u8(v); }
    static void write(Sink& s, std::string_view key, std::uint8_t v) {
        s.field(key, Value::integer(v));
    }
};

template <>
struct Codec<std::string> {
    static Result<std::string> read(const Reader& r, const Value& v) { return r.string(v); }
    static void write(Sink& s, std::string_view key, const std::string& v) {
        s.field(key, Value::string(v));
    }
};

template <std::size_t N>
struct Codec<std::array<float, N>> {
    static Result<std::array<float, N>> read(const Reader& r, const Value& v) {
        return r.floats<N>(v);
    }
    static void write(Sink& s, std::string_view key, const std::array<float, N>& v) {
        s.field(key, Value::floats(v));
    }
};

// Rows of floats: an array of arrays.
template <std::size_t R, std::size_t C>
struct Codec<std::array<std::array<float, C>, R>> {
    static Result<std::array<std::array<float, C>, R>> read(const Reader& r, const Value& v) {
        return r.float_rows<R, C>(v);
    }
    static void write(Sink& s, std::string_view key, const std::array<std::array<float, C>, R>& v) {
        std::vector<Value> rows;
        for (const auto& row : v) rows.push_back(Value::floats(row));
        s.field(key, Value::array(std::move(rows)));
    }
};

// An enumeration by name: `Names` lists the names in the order of values.
template <class E, const auto& Names>
struct NamedCodec {
    static Result<E> read(const Reader& r, const Value& v) {
        auto i = r.enumeration(v, Names);
        if (!i) return std::unexpected(std::move(i.error()));
        return static_cast<E>(*i);
    }
    // A value outside the enumeration is written as its first name.
    static void write(Sink& s, std::string_view key, E v) {
        const auto i = static_cast<std::size_t>(v);
        s.field(key, Value::string(std::string(Names[i < std::size(Names) ? i : 0])));
    }
};

// A record with a table of its own, written as a sub-table.
template <class R>
requires requires { RecordTable<R>::fields; }
struct Codec<R> {
    static Result<R> read(const Reader& r, const Value& v) { return read_record<R>(r, v); }
    static void write(Sink& s, std::string_view key, const R& record) {
        s.begin_table(key);
        write_fields(s, record);
        s.end_table();
    }
};

// An optional member: written only when present.
template <class T>
struct Codec<std::optional<T>> {
    static Result<std::optional<T>> read(const Reader& r, const Value& v) {
        auto x = Codec<T>::read(r, v);
        if (!x) return std::unexpected(std::move(x.error()));
        return std::optional<T>(std::move(*x));
    }
    static void write(Sink& s, std::string_view key, const std::optional<T>& v) {
        if (v) Codec<T>::write(s, key, *v);
    }
};

}  // namespace orvan::toml_form
