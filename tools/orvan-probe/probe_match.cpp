// The searches that set controls for the user, on a photo shrunk to the
// 2048-pixel preview the desktop works on:
//
// `orvan-probe auto PHOTO [LOOK] [--stocks DIR] [--luts DIR]`: runs Auto on
// the photo under the look (default: neutral settings) and prints the look
// with Auto's changes as a look file's text.
//
// `orvan-probe match PHOTO REFERENCE [LOOK] [--different] [--lut OUT.cube]
// [--stocks DIR]`: matches the look of the reference (shrunk to 2048 pixels
// too): as the same photo edited when the framings agree, unless
// --different is given, else as a different photo. Prints {"mode",
// "metric", "before", "after", "closer", "measured", "changes", "look"}:
// the matcher's own figures and what they are ("metric"), whether a closer
// look was found (when not, "note" says so and the look is the given one),
// "measured": {"metric", "before", "after"}, the mean CIEDE2000 over every
// pixel of the photo rendered with the given and the fitted look against
// the reference, the larger of the two brought to the smaller's grid, and
// the fitted look's text. In the same-photo mode with --lut, also fits a
// LUT, writes it to OUT.cube and adds "lut": {"path", "metric", "before",
// "after", "learned", "unlearned", "held_out", "look"}: its figures over
// the LUT's whole copy (no larger than the reference), over the pixels it
// learnt from and over the others (with their "share"), the fit's own
// check on held-out blocks, and the look that uses it (naming the file);
// or "lut_error" with the reason no LUT was made.
//
// On failure {"error": "<text>"} with exit code 1.

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "edit/analysis/auto.h"
#include "edit/analysis/look_match.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "probe_render.h"

namespace orvan::probe {
namespace {

// The long side of the desktop's working image and of a loaded reference.
constexpr std::uint32_t kPreviewSize = 2048;

std::expected<RenderInputs, std::string> inputs_of(const std::optional<std::filesystem::path>& look,
                                                   const std::filesystem::path& photo,
                                                   const RenderFolders& folders) {
    if (look) return render_inputs(*look, photo, folders);
    return RenderInputs{};
}

std::expected<LinearImage, std::string> preview_of(const std::filesystem::path& path) {
    auto photo = load_photo(path);
    if (!photo) return std::unexpected(photo.error().text());
    return photo->downscale(kPreviewSize);
}

struct Arguments {
    std::vector<std::filesystem::path> files;
    RenderFolders folders{builtin_stocks(), {}, {}, {}};
    std::optional<std::filesystem::path> lut;
    bool different = false;
};

// The files, then option pairs (and --different when `match`); false for
// anything else.
bool read_arguments(std::span<const std::string_view> args, bool match, Arguments& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (!a.starts_with("--")) {
            out.files.emplace_back(std::string(a));
        } else if (match && a == "--different") {
            out.different = true;
        } else if (i + 1 >= args.size()) {
            return false;
        } else if (match && a == "--lut") {
            out.lut = std::string(args[++i]);
        } else if (!folder_option(a, args[++i], out.folders)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int auto_look(std::span<const std::string_view> args) {
    Arguments a;
    if (!read_arguments(args, false, a) || a.files.empty() || a.files.size() > 2) {
        std::fputs("usage: orvan-probe auto PHOTO [LOOK] [--stocks DIR] [--luts DIR]\n", stderr);
        return 2;
    }
    const auto look = a.files.size() == 2 ? std::optional(a.files[1]) : std::nullopt;
    auto in = inputs_of(look, a.files[0], a.folders);
    if (!in) return fail(in.error());
    const auto preview = preview_of(a.files[0]);
    if (!preview) return fail(preview.error());
    const auto found = automatic::auto_settings(*preview, in->params, in->lut ? &*in->lut : nullptr,
                                                in->stock ? &*in->stock : nullptr);
    if (!found) return fail(found.error());
    automatic::add_auto_changes(in->look.params, in->params, *found);
    const auto text = in->look.to_toml();
    if (!text) return fail(text.error());
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
}

int match(std::span<const std::string_view> args) {
    Arguments a;
    if (!read_arguments(args, true, a) || a.files.size() < 2 || a.files.size() > 3) {
        std::fputs(
            "usage: orvan-probe match PHOTO REFERENCE [LOOK] [--different] [--lut OUT.cube] "
            "[--stocks DIR]\n",
            stderr);
        return 2;
    }
    // Matching renders without the look's LUT: only the look and its stock.
    Look look;
    std::optional<FilmStock> film;
    if (a.files.size() == 3) {
        auto read = Look::load(a.files[2]);
        if (!read) return fail(read.error());
        look = std::move(*read);
        auto named = look_film(look, a.folders.stocks);
        if (!named) return fail(named.error());
        film = std::move(*named);
    }
    const auto photo = preview_of(a.files[0]);
    if (!photo) return fail(photo.error());
    const auto reference = preview_of(a.files[1]);
    if (!reference) return fail(reference.error());

    // Matching takes the settings before the camera controls are folded in.
    const EditParams& settings = look.params;
    const CameraControls controls = look.camera.value_or(CameraControls{});
    const FilmStock* stock = film ? &*film : nullptr;
    const bool same = !a.different && look_match::same_framing(*photo, *reference);

    EditParams fitted;
    float before = 0, after = 0;
    bool closer = true;
    look_match::BeforeAfter measured;
    if (same) {
        const auto m = look_match::match_edited(*photo, *reference, settings, controls, stock);
        if (!m) return fail(m.error());
        fitted = m->settings, before = m->before, after = m->after, closer = m->closer;
        measured = {m->before, m->after};  // the matcher's figures are these
    } else {
        const auto stats = look_match::reference_stats(reference->downscale(96));
        if (!stats) return fail(stats.error());
        const auto m = look_match::match_reference(*photo, *stats, settings, controls, stock);
        if (!m) return fail(m.error());
        fitted = m->settings, before = m->before, after = m->after, closer = m->closer;
        const auto shown =
            look_match::measure_settings(*photo, *reference, settings, fitted, controls, stock);
        if (!shown) return fail(shown.error());
        measured = *shown;
    }
    Look matched = look;
    matched.params = fitted;
    const auto text = matched.to_toml();
    if (!text) return fail(text.error());
    const std::string shown_metric = fmt::format(
        "{}, on the smaller of the photo's and the reference's grids", look_match::SHOWN_METRIC);
    nlohmann::ordered_json j{
        {"mode", same ? "same photo, edited" : "different photo"},
        {"metric", same ? shown_metric
                        : std::string("distance of the colour statistics of the whole photo to "
                                      "the reference's (Lab units)")},
        {"before", before},
        {"after", after},
        {"closer", closer}};
    if (!closer) j["note"] = std::string(look_match::NO_CLOSER);
    j["measured"] = {
        {"metric", shown_metric}, {"before", measured.before}, {"after", measured.after}};
    j["changes"] = look_match::describe(settings, fitted);
    j["look"] = *text;
    if (a.lut && !same) j["lut_error"] = std::string(look_match::LUT_FRAMING);
    if (a.lut && same) {
        const std::string title = "matched to " + a.files[1].filename().string();
        const auto lut =
            look_match::match_lut(*photo, *reference, settings, controls, stock, title);
        if (!lut) {
            j["lut_error"] = lut.error();
        } else {
            const auto saved = lut->lut.save_cube(*a.lut);
            if (!saved) return fail(saved.error());
            Look with_lut = look;
            with_lut.params = lut->settings;
            with_lut.lut = a.lut->filename().string();
            const auto lut_text = with_lut.to_toml();
            if (!lut_text) return fail(lut_text.error());
            const auto pair = [](const look_match::BeforeAfter& f) {
                return nlohmann::ordered_json{{"before", f.before}, {"after", f.after}};
            };
            nlohmann::ordered_json unlearned = pair(lut->unlearned);
            unlearned["share"] = lut->unlearned_share;
            nlohmann::ordered_json held_out = pair(lut->held_out);
            held_out["metric"] =
                "mean CIE76 over the held-out flat 2 × 2 blocks, through a LUT fitted without "
                "them";
            j["lut"] = {
                {"path", a.lut->string()},
                {"metric",
                 fmt::format(
                     "{} of the LUT's copy of at most 512 pixels, no larger than the reference",
                     look_match::SHOWN_METRIC)},
                {"before", lut->whole.before},
                {"after", lut->whole.after},
                {"learned", pair(lut->learned)},
                {"unlearned", std::move(unlearned)},
                {"held_out", std::move(held_out)},
                {"look", *lut_text}};
        }
    }
    return emit(j, 0);
}

}  // namespace orvan::probe
