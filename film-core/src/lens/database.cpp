/*
 * Turns lens XML files into the mount, camera and lens lists that matching searches. A folder load
 * lists the matching paths, sorts them, then reads and parses them one by one into the same
 * database, noting failures and going on. Parsing runs its checks in order (size, well-formed XML,
 * nesting, root name) before any record is read, then fills a separate database and appends it at
 * the end. Small helpers turn element texts and attributes into numbers, falling back to a default
 * or dropping the record when a value cannot be used. Calibration models of different kinds are
 * rewritten into one polynomial form here, so later code needs no knowledge of the model names.
 */
#include "lens/database.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <pugixml.hpp>

#include "support/text_file.h"
#include "support/utf8.h"

namespace orvan {
namespace {

// Outside input: the largest database file is well under a megabyte, and no
// record of the format nests deeper than a few levels.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
// Text nodes count as a level too, so <lensdatabase><lens><model>text is four levels deep by
// depth_of.
constexpr std::size_t kMaxDepth = 32;

// Names are compared without their namespace prefix.
std::string_view local_name(const char* name) {
    // A name without a colon comes back whole; otherwise what follows the last colon is kept. The
    // view points into the caller's string.
    const std::string_view n(name);
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The type test comes first because text nodes are children as well and must not be taken for
// elements.
bool is_named(const pugi::xml_node& node, std::string_view name) {
    return node.type() == pugi::node_element && local_name(node.name()) == name;
}

// The trimmed text of every child element of that name that begins with
// text, in document order; blank texts are left out.
std::vector<std::string> child_texts(const pugi::xml_node& element, std::string_view name) {
    std::vector<std::string> out;
    for (const pugi::xml_node& child : element.children()) {
        if (!is_named(child, name)) continue;
        // The first child alone decides: an element that opens with another element gives no text,
        // even if text follows later.
        const pugi::xml_node first = child.first_child();
        if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata) continue;
        if (auto text = utf8::trimmed(first.value())) out.push_back(std::move(*text));
    }
    return out;
}

std::string first_or_empty(std::vector<std::string> texts) {
    return texts.empty() ? std::string{} : std::move(texts.front());
}

// A decimal number (optional sign, digits with an optional point, optional
// exponent) that is finite; none otherwise.
std::optional<float> parse_number(std::string_view text) {
    const auto trimmed = utf8::trimmed(text);
    if (!trimmed) return std::nullopt;
    std::string_view t = *trimmed;
    // from_chars accepts a minus but no leading plus, so "+5" is cut to "5". "+-5" keeps its plus
    // and is then refused, rather than being read as -5.
    if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    // from_chars also reads "inf", "nan" and forms no decimal syntax has.
    for (const char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    float v = 0;
    // The whole text must be consumed: "1-2" stops at the minus and "1e" at the e, and both give
    // none. A value too large for a float, such as "1e99", comes back as an error code.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The first attribute of that local name decides; if its value is no number the result is none,
// with no search for another.
std::optional<float> attribute_number(const pugi::xml_node& element, std::string_view name) {
    for (const pugi::xml_attribute& a : element.attributes())
        if (local_name(a.name()) == name) return parse_number(a.value());
    return std::nullopt;
}

// Null tells a missing attribute from an empty one. The pointer is into the document's memory and
// must not outlive it.
const char* attribute_text(const pugi::xml_node& element, std::string_view name) {
    for (const pugi::xml_attribute& a : element.attributes())
        if (local_name(a.name()) == name) return a.value();
    return nullptr;
}

// "3:2", "2/3", "1.5" and "0.6667" all give about 1.5: the larger of the
// ratio and its inverse.
std::optional<float> parse_ratio(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The loop runs one step past the last character so the final piece is pushed too: "3:2" gives
    // "3" at index 1 and "2" at index 3. Three or more pieces give no ratio.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == ':' || text[i] == '/') {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    std::optional<float> r;
    if (pieces.size() == 1) {
        r = parse_number(pieces[0]);
    } else if (pieces.size() == 2) {
        const auto a = parse_number(pieces[0]), b = parse_number(pieces[1]);
        if (a && b) r = *a / *b;
    }
    // Division by zero ends here: 3:0 is infinite, and 0:0 is NaN, which fails the negated
    // comparison. For "2/3" the ratio 0.667 is then turned over to 1.5.
    if (!r || !(*r > 0) || !std::isfinite(*r)) return std::nullopt;
    return std::max(*r, 1.0f / *r);
}

float positive_or(std::optional<float> v, float fallback) { return v && *v > 0 ? *v : fallback; }

float attr_or(const pugi::xml_node& e, std::string_view name, float fallback) {
    return attribute_number(e, name).value_or(fallback);
}

// The crop and aspect passed in are the lens's own values, used when the calibration element does
// not state a usable one itself.
CalibrationSet read_calibration(const pugi::xml_node& element, float crop, float aspect) {
    CalibrationSet set;
    set.crop_factor = positive_or(attribute_number(element, "cropfactor"), crop);
    const char* ratio = attribute_text(element, "aspect-ratio");
    set.aspect_ratio = ratio ? parse_ratio(ratio).value_or(aspect) : aspect;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        const auto focal = attribute_number(child, "focal");
        // Entries are interpolated over focal length, so one without a positive focal has no place
        // on that axis and is dropped.
        if (!focal || !(*focal > 0)) continue;
        const char* m = attribute_text(child, "model");
        const std::string_view model = m ? m : "";
        const std::string_view kind = local_name(child.name());
        const auto a = [&](std::string_view name, float fallback) {
            return attr_or(child, name, fallback);
        };
        if (kind == "distortion") {
            if (model == "poly3") {
                // This model is 1 - k1 + k1·r², so the constant term depends on k1 and the scale
                // is 1 at r = 1. With k1 = 0.01 that is 0.99 + 0.01.
                const float k1 = a("k1", 0);
                set.distortion.push_back({*focal, 1 - k1, 0, k1, 0, 0});
            } else if (model == "poly5") {
                // Here the constant stays 1 and the even powers are added to it, so at r = 1 the
                // scale is 1 + k1 + k2 and not 1.
                set.distortion.push_back({*focal, 1, 0, a("k1", 0), 0, a("k2", 0)});
            } else if (model == "ptlens") {
                // The letters run from the highest power down: a belongs to r³, b to r² and c to
                // r, hence the reversed order in the entry. With a = 0.01, b = -0.02 and c = 0.03
                // the constant is 0.98, and the four terms add up to 1 at r = 1.
                const float pa = a("a", 0), pb = a("b", 0), pc = a("c", 0);
                set.distortion.push_back({*focal, 1 - pa - pb - pc, pc, pb, pa, 0});
            }
        } else if (kind == "tca") {
            // The linear model has one factor for each colour at every radius, so it fills vr and
            // vb and leaves the radius terms at 0; a missing factor means 1, no change. An unknown
            // model adds no entry.
            if (model == "poly3")
                set.tca.push_back({*focal, a("vr", 0), a("cr", 0), a("br", 0), a("vb", 0),
                                   a("cb", 0), a("bb", 0)});
            else if (model == "linear")
                set.tca.push_back({*focal, a("kr", 1), 0, 0, a("kb", 1), 0, 0});
        } else if (kind == "vignetting" && model == "pa") {
            // Vignetting is weighted over focal length, aperture and distance together, so an
            // entry lacking one of them cannot be placed and is left out.
            const auto aperture = attribute_number(child, "aperture");
            const auto distance = attribute_number(child, "distance");
            if (aperture && distance)
                set.vignetting.push_back(
                    {*focal, *aperture, *distance, a("k1", 0), a("k2", 0), a("k3", 0)});
        }
    }
    return set;
}

// The focal range a lens states wins over the one its calibration entries cover.
std::optional<std::pair<float, float>> focal_of(const pugi::xml_node& lens,
                                                const std::vector<CalibrationSet>& sets) {
    for (const pugi::xml_node& child : lens.children()) {
        if (!is_named(child, "focal")) continue;
        const auto min = attribute_number(child, "min");
        const auto value = attribute_number(child, "value");
        if (min || value) {
            // A minimum beats a single value, and a missing maximum repeats the low end: min 18
            // with max 55 gives (18, 55), value 50 alone gives (50, 50). A maximum on its own is
            // not enough and falls through to the calibration span.
            const float low = min ? *min : *value;
            return std::pair{low, attribute_number(child, "max").value_or(low)};
        }
        break;  // only the first focal element counts
    }
    return calibration_focal_span(sets);
}

// The deepest element nesting of the document, walked without recursion.
std::size_t depth_of(const pugi::xml_document& doc) {
    // depth counts the steps below the document's top nodes, so a top node has depth 0 and counts
    // as level 1. For <a><b>x</b></a> the result is 3: a, b and the text.
    std::size_t deepest = 0, depth = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        deepest = std::max(deepest, depth + 1);
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        // Climbs until an ancestor has a next sibling. Leaving a top node ends the walk, and
        // returning before the decrement keeps the unsigned depth from wrapping below 0.
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (depth == 0) return deepest;
            --depth;
        }
        if (node) node = node.next_sibling();
    }
    return deepest;
}

bool has_xml_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A name with its only dot in front, such as ".xml", has no extension and is not taken.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (ext.size() != 3) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(ext[0]) == 'x' && lower(ext[1]) == 'm' && lower(ext[2]) == 'l';
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before reading, so an oversized file is not brought into memory. If the
    // size cannot be had, the read goes ahead and its own result decides.
    if (!ec && size > kMaxFileBytes)
        return std::unexpected(
            fmt::format("the file is larger than {} MiB, too large for a lens file",
                        kMaxFileBytes >> 20));
    return files::read_text(path);
}

}  // namespace

std::optional<std::pair<float, float>> calibration_focal_span(
    const std::vector<CalibrationSet>& sets) {
    std::optional<std::pair<float, float>> span;
    const auto take = [&](float f) {
        // A NaN taken first would start the span and stay there, since every later comparison with
        // it is false.
        if (f != f) return;
        if (!span) span = std::pair{f, f};
        span->first = std::min(span->first, f);
        span->second = std::max(span->second, f);
    };
    for (const CalibrationSet& set : sets) {
        for (const auto& e : set.distortion) take(e.focal);
        for (const auto& e : set.tca) take(e.focal);
        for (const auto& e : set.vignetting) take(e.focal);
    }
    return span;
}

std::expected<void, std::string> LensDatabase::parse(LensDatabase& database,
                                                     std::string_view text) {
    // Callers can pass text that did not come through read_file, so the limit is tested again.
    // Exactly 16 MiB still passes.
    if (text.size() > kMaxFileBytes)
        return std::unexpected(
            fmt::format("the text is larger than {} MiB, too large for a lens file",
                        kMaxFileBytes >> 20));
    pugi::xml_document doc;
    // Entities declared in a document type are never expanded (the reader
    // knows only the five predefined ones and character references).
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype,
                        pugi::encoding_utf8);
    if (!result) {
        std::string what = result.description();
        // The reader's message follows a colon in the sentence, so its first letter is made small.
        if (!what.empty()) what[0] = static_cast<char>(std::tolower(what[0]));
        return std::unexpected(fmt::format("malformed XML at byte {}: {}", result.offset, what));
    }
    if (depth_of(doc) > kMaxDepth)
        return std::unexpected(fmt::format("elements nested deeper than {} levels", kMaxDepth));
    const pugi::xml_node root = doc.document_element();
    if (!root) return std::unexpected(std::string("malformed XML: no root element"));
    if (local_name(root.name()) != "lensdatabase")
        return std::unexpected(fmt::format("<{}> is not a <lensdatabase>", local_name(root.name())));

    // Records go into a database of their own first, so a file is taken
    // whole or not at all.
    LensDatabase read;
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view kind = local_name(child.name());
        // A mount without a name is kept with an empty one, whereas cameras and lenses without a
        // model are dropped.
        if (kind == "mount") {
            read.mounts.push_back(
                {first_or_empty(child_texts(child, "name")), child_texts(child, "compat")});
        } else if (kind == "camera") {
            auto model = child_texts(child, "model");
            // Dropping the record here keeps the rule that a camera's model list has at least one
            // name.
            if (model.empty()) continue;
            const auto crop = child_texts(child, "cropfactor");
            read.cameras.push_back(
                {child_texts(child, "maker"), std::move(model),
                 first_or_empty(child_texts(child, "mount")),
                 positive_or(crop.empty() ? std::nullopt : parse_number(crop.front()), 1.0f)});
        } else if (kind == "lens") {
            auto model = child_texts(child, "model");
            if (model.empty()) continue;
            const auto crop_text = child_texts(child, "cropfactor");
            // The lens's own crop and aspect are worked out before its calibrations because each
            // set falls back on them. An absent, unreadable, zero or negative crop becomes 1,
            // which keeps the factor above 0.
            const float crop =
                positive_or(crop_text.empty() ? std::nullopt : parse_number(crop_text.front()), 1);
            const auto aspect_text = child_texts(child, "aspect-ratio");
            const float aspect =
                aspect_text.empty() ? 1.5f : parse_ratio(aspect_text.front()).value_or(1.5f);
            LensEntry lens;
            for (const pugi::xml_node& c : child.children())
                if (is_named(c, "calibration"))
                    lens.calibrations.push_back(read_calibration(c, crop, aspect));
            // Must come after the calibrations are read: without a usable focal element the range
            // is taken from their entries.
            lens.focal = focal_of(child, lens.calibrations);
            lens.maker = child_texts(child, "maker");
            lens.model = std::move(model);
            lens.mount = child_texts(child, "mount");
            read.lenses.push_back(std::move(lens));
        }
    }
    // Reached when all records have been read; every error return lies above, so a failed parse
    // leaves the caller's database as it was.
    database.append(std::move(read));
    return {};
}

// The other database is taken by value so its records can be moved instead of copied. Their order
// is kept and follows the existing ones.
void LensDatabase::append(LensDatabase other) {
    const auto move_all = [](auto& into, auto& from) {
        into.insert(into.end(), std::make_move_iterator(from.begin()),
                    std::make_move_iterator(from.end()));
    };
    move_all(mounts, other.mounts);
    move_all(cameras, other.cameras);
    move_all(lenses, other.lenses);
}

std::expected<LensDatabase::Loaded, std::error_code> LensDatabase::load(
    const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(ec);
    std::vector<std::filesystem::path> paths;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // A listing that fails part way would leave later files out unseen: the folder
        // could not be listed.
        if (ec) return std::unexpected(ec);
        if (has_xml_extension(it->path())) paths.push_back(it->path());
    }
    // Directory order is unspecified. Sorting makes the record order repeatable, which matters
    // because matching lets the later of two equally good records win.
    std::ranges::sort(paths, [](const auto& a, const auto& b) {
        return a.filename().native() < b.filename().native();
    });
    Loaded loaded;
    for (const auto& path : paths) {
        // A file that cannot be read or parsed is noted with its path and the loop goes on, so one
        // bad file does not cost the others.
        auto text = read_file(path);
        if (!text) {
            loaded.failures.push_back({path, std::move(text.error())});
            continue;
        }
        if (auto parsed = parse(loaded.database, *text); !parsed)
            loaded.failures.push_back({path, std::move(parsed.error())});
    }
    // A folder without matching files gives an empty database, not an error.
    return loaded;
}

}  // namespace orvan
