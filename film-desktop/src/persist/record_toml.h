#pragma once
// What the files of the settings folder share in their TOML form: a whole
// text read as one record, the end of a record read field by field, choices
// stored by name and lists of texts.

#include <cstddef>
#include <expected>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toml/toml_form.h"

namespace orvan::record_toml {

// The record `read` makes of the text's root table; syntax errors and the
// record's own are positioned in the text.
template <class F>
auto read_text(std::string_view text, F&& read)
    -> std::invoke_result_t<F&, const toml_form::Reader&, const toml_form::Value&> {
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return read(toml_form::Reader(toml_form::Mode::whole_text, doc->source), doc->root);
}

// `out` once `Reader::record` has filled it, or the error that stopped it.
template <class T>
toml_form::Result<T> done(toml_form::Result<void> ok, T&& out) {
    if (!ok) return std::unexpected(std::move(ok.error()));
    return std::move(out);
}

// A choice by name, `names` in the order of the enumeration's values.
template <class E>
toml_form::Result<void> read_choice(const toml_form::Reader& r, const toml_form::Value& v,
                                    std::span<const std::string_view> names, E& out) {
    auto i = r.enumeration(v, names);
    if (!i) return std::unexpected(std::move(i.error()));
    out = static_cast<E>(*i);
    return {};
}

template <class E>
toml_form::Value choice_value(std::span<const std::string_view> names, E e) {
    return toml_form::Value::string(std::string(names[static_cast<std::size_t>(e)]));
}

inline toml_form::Result<std::vector<std::string>> strings(const toml_form::Reader& r,
                                                           const toml_form::Value& v) {
    return r.list(v, [&](const toml_form::Value& e) { return r.string(e); });
}

// An array of the texts in their order.
template <class Texts>
toml_form::Value string_list(const Texts& texts) {
    std::vector<toml_form::Value> es;
    es.reserve(std::size(texts));
    for (const std::string& t : texts) es.push_back(toml_form::Value::string(t));
    return toml_form::Value::array(std::move(es));
}

}  // namespace orvan::record_toml
