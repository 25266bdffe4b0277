#pragma once
// Lightroom and Camera Raw XMP: the `crs:` settings of a preset or look
// profile, the operations on their list values (tone curves, Point Color
// entries), and the look profile they carry.
//
// Common rules. XMP from outside is not parsed as XML: the settings reader
// scans the text for "crs:" and takes settings in attribute form
// (crs:Key="value") and element form (<crs:Key>content</crs:Key>), skipping
// whatever is malformed, so reading never fails. Element contents nest at
// most kMaxDepth levels, entities are only the five of XML and numeric
// references, and every search is one forward pass (malformed text cannot
// make reading quadratic). Texts are trimmed of Unicode white space. A
// number is the float form of `number_text` (one optional sign); the
// settings' number lookup first drops every leading "+". Curve points are
// 0..255 in the settings and 0..1 in the program.

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "edit/lightroom/profile.h"
#include "edit/settings/params.h"

namespace orvan {

// A setting's value: one text (entities decoded) or the texts of its
// `rdf:li` items in document order (each trimmed and decoded).
using LightroomList = std::vector<std::string>;
using LightroomValue = std::variant<std::string, LightroomList>;

// The settings of one XMP text: key (without "crs:") to value, each key
// once, a later occurrence replacing an earlier one.
class LightroomSettings {
  public:
    using Map = std::map<std::string, LightroomValue, std::less<>>;

    void insert(std::string key, LightroomValue value) {
        values_.insert_or_assign(std::move(key), std::move(value));
    }
    void remove(std::string_view key);
    // Removes every key that starts with `prefix`.
    void remove_prefixed(std::string_view prefix);
    const LightroomValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The items when the value is a list.
    const LightroomList* list(std::string_view key) const;
    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }
    Map::const_iterator begin() const { return values_.begin(); }
    Map::const_iterator end() const { return values_.end(); }

    // The text, or the first item of a list, trimmed; none when missing,
    // an empty list or empty after trimming.
    std::optional<std::string_view> text(std::string_view key) const;
    // The same untrimmed and possibly empty; none when missing or an empty list.
    std::optional<std::string_view> raw_text(std::string_view key) const;
    // The raw text trimmed, leading "+" signs dropped, read as a float.
    std::optional<float> number(std::string_view key) const;
    // `number`, only when finite.
    std::optional<float> finite_number(std::string_view key) const;
    // None without a text; 1 for exactly "1"; 0 for any other text.
    std::optional<float> flag(std::string_view key) const;
    // Some key starting "SplitToning" or "ColorGrade" and ending "Sat",
    // "Saturation" or "Lum" holds a number other than 0 (NaN included).
    bool has_toning() const;
    // The ToneCurvePV2012 list as points in 0..1: read, sorted by x,
    // divided by 255 and clamped, points within 1e-6 in x of the last one
    // kept dropped; empty for fewer than two points or the identity.
    std::vector<CurvePoint> tone_curve_points() const;

    bool operator==(const LightroomSettings&) const = default;

  private:
    Map values_;
};

// The profile part of an XMP text: the whole file of a look profile, or the
// Look element of a preset.
struct LookBlock {
    std::string name;  // never empty
    std::string uuid;  // may be empty
    LightroomSettings parameters;
    float amount = 1;  // 0..2
};

namespace lightroom {

inline constexpr int kMaxDepth = 8;
// The most bytes of an .xmp file read: room for the two largest tables the
// profile reader accepts (24,000,096 characters each) and their settings.
inline constexpr std::uintmax_t kMaxXmpBytes = std::uintmax_t{64} << 20;
inline constexpr std::string_view kXmpTooLarge = "the file is larger than 64 MiB";

// The text of an .xmp file: refused above kMaxXmpBytes (kXmpTooLarge)
// before it is read; otherwise the text reader's errors.
std::expected<std::string, std::string> read_xmp_file(const std::filesystem::path& path);

// ---- the settings reader ----
LightroomSettings read_settings(std::string_view xmp);
// The same for a text at nesting depth `depth` (a text read at depth 0 has
// its element contents read at 1, theirs at 2 ...); empty above kMaxDepth.
LightroomSettings read_settings_at(std::string_view xmp, int depth);
// The content of the first element <crs:{key}> (the key followed by white
// space or ">"), up to its closing tag; none when it is empty or unclosed.
std::optional<std::string_view> element_text(std::string_view xmp, std::string_view key);
// "&lt;", "&gt;", "&amp;", "&quot;", "&apos;", "&#N;" and "&#xH;" (scalar
// values only); anything else is kept as written.
std::string decode_entities(std::string_view text);
// "&", "<", ">" and the double quote as entities ("&" first).
std::string escape_xml(std::string_view text);
// A line feed, three blanks, crs:{key}="{escaped value}".
void push_attribute(std::string& out, std::string_view key, std::string_view value);

// ---- curve and Point Color operations ----
// "x, y": split at the only comma, both halves trimmed and read.
std::optional<CurvePoint> parse_point(std::string_view item);
// A list's points as the tone conversion reads them: read (unreadable items
// skipped), sorted by x, divided by 255, through `PointCurve::from_points`.
PointCurve curve_from_items(std::span<const std::string> items);
// Each point as "x, y" in levels (× 255), shortest plain decimals.
std::vector<std::string> curve_items(std::span<const CurvePoint> points);
// The look's curve applied after the preset's (or the identity) at 16
// points x = i/15: a blend by `amount` up to 1, above it the look's curve
// applied once more by amount − 1.
std::array<CurvePoint, 16> stack_tone_curves(const Spline* preset, const Spline& look, float amount);
// One PointColors entry of 19 numbers with the variance from the
// ColorVariance item of its position; none when it does not read or the
// picked colour is out of range.
std::optional<PointColor> parse_point_color(std::string_view item,
                                            std::optional<std::string_view> variance);
// One entry per item that is not an unused swatch (all −1), in order.
std::vector<std::optional<PointColor>> point_colors(std::span<const std::string> items,
                                                    std::span<const std::string> variances);
// The present entries with a shift or variance that is not 0.
std::vector<PointColor> used_point_colors(std::span<const std::optional<PointColor>> entries);
void drop_split_toning_keys(LightroomSettings& settings);
void drop_post_crop_vignette_keys(LightroomSettings& settings);
// HueAdjustment, SaturationAdjustment, LuminanceAdjustment and GrayMixer
// followed by the band name.
std::array<std::string, 4> band_keys(std::string_view band);
// The Lightroom names of the eight colour bands, in the settings' order.
inline constexpr std::array<std::string_view, 8> kBandNames = {
    "Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"};
// Appends `text` unless the list holds it already.
void push_note_once(std::vector<std::string>& notes, std::string_view text);

// ---- the look profile ----
// From a table identifier to the text of another XMP file that may hold
// the table; none when there is none.
using TableFinder = std::function<std::optional<std::string>(std::string_view id)>;

// The whole file when its PresetType is "Look", else the first Look
// element that has a Name; none otherwise.
std::optional<LookBlock> look_block(std::string_view xmp, const LightroomSettings& settings);
// The text of the block's table `key` ("LookTable" or "RGBTable") from the
// file's settings, the block's parameters or the finder's file; none when
// the block names no table. Errors "damaged" (not 32 hex digits) and "its
// own file is needed".
std::expected<std::optional<std::string>, std::string> table_data(const LookBlock& block,
                                                                  std::string_view key,
                                                                  const LightroomSettings& settings,
                                                                  const TableFinder& finder);
// The look profile of an XMP text, named. Errors: "no Lightroom profile in
// this file", `table_data`'s and the profile tables' texts.
std::expected<profile::Profile, std::string> read_profile(std::string_view xmp);

// The finder the look library gives an import: the first .xmp file of
// `folder` (at most kMaxXmpBytes, in name order) whose settings hold the
// table. Files that cannot be read are passed over.
TableFinder folder_table_finder(std::filesystem::path folder);

// The file name under which a profile is saved into the LUT folder: the
// name and ".xmp", refused ("not a plain file name: {}") unless the name is
// a plain file name.
std::expected<std::string, std::string> profile_file_name(std::string_view name);

}  // namespace lightroom
}  // namespace orvan
