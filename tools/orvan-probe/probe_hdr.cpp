// `orvan-probe hdr OUT.tif PHOTO PHOTO [PHOTO …] [--no-line-up] [--ghosts
// 0..3]`: opens the exposures at full size, merges them as the merge dialog
// does (lined up, moving things left in, unless told otherwise) and saves
// the merged picture as a 32-bit float TIFF with the reference exposure's
// capture information; prints the merged size, the reference, each
// photo's offset and exposure step, and the 8 × 8 blocks dropped as ghosts.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interchange/export.h"
#include "merge/hdr.h"
#include "photo/exif.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "support/number_text.h"

namespace orvan::probe {

int hdr_merge(std::span<const std::string_view> args) {
    static constexpr const char* usage =
        "usage: orvan-probe hdr OUT.tif PHOTO PHOTO [PHOTO ...] [--no-line-up] [--ghosts 0..3]\n";
    hdr::HdrOptions options;
    std::vector<std::filesystem::path> photos;
    // Starts after the output name; options and photos may then come in any order. With no
    // arguments the loop does not run, and the check after it prints the usage.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--no-line-up") {
            options.line_up = false;
        } else if (args[i] == "--ghosts") {
            unsigned ghosts = 0;
            // The end of the list is tested first, so args[i + 1] is not read past it. The range
            // is tested while the number is still unsigned: narrowed first, 256 would turn into 0
            // and pass.
            if (i + 1 == args.size() || !read_number(args[i + 1], ghosts) || ghosts > 3)
                return fail("--ghosts takes 0, 1, 2 or 3");
            options.ghosts = static_cast<std::uint8_t>(ghosts);
            // Steps over the value, or the 2 of `--ghosts 2` would be taken for a photo's name.
            ++i;
        } else if (args[i].starts_with("--")) {
            std::fputs(usage, stderr);
            return 2;
        } else {
            photos.emplace_back(std::string(args[i]));
        }
    }
    if (args.empty() || photos.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The name is checked before a photo is decoded, so `merged.png` fails at once and not after a
    // full-size merge.
    const std::filesystem::path out{std::string(args[0])};
    const std::string ext = out.extension().string();
    if (!number_text::equals_lower(ext, ".tif") && !number_text::equals_lower(ext, ".tiff"))
        return fail("unsupported output: " + out.string());

    const auto start = std::chrono::steady_clock::now();
    // Filled in the order of photos, so an index into frames is also one into photos. All the
    // pictures are in memory together for the merge, and the first that does not open ends the
    // run.
    std::vector<LinearImage> frames;
    for (const auto& p : photos) {
        auto frame = load_photo(p);
        if (!frame) return fail(of_file(frame.error().text(), p));
        frames.push_back(std::move(*frame));
    }
    const auto loaded = std::chrono::steady_clock::now();
    const auto merged = hdr::merge(frames, options, merge::never_stop());
    if (!merged) return fail(merged.error().text());
    const auto done = std::chrono::steady_clock::now();
    // The merge is over, so the source pictures are dropped before the file is written. This
    // relies on merged->image not pointing into them.
    frames.clear();
    // reference counts from 0 over the photos alone: in `out.tif --ghosts 1 a.dng b.dng`, 0 is
    // a.dng. Where its capture information cannot be read, a null pointer is passed and the merged
    // picture is still written.
    const auto info = PhotoInfo::read(photos[merged->reference]);
    if (auto saved = photo_export::write_float_tiff(merged->image, out, info ? &*info : nullptr);
        !saved)
        return fail(saved.error());

    // Made an array from the start, so that an empty list would print as [] and not null. Each
    // entry is a [dx, dy] pair.
    nlohmann::ordered_json offsets = nlohmann::ordered_json::array();
    for (const align::Offset& o : merged->offsets) offsets.push_back({o.dx, o.dy});
    // Keeps fractions of a millisecond: 1,500,000 ns gives 1.5.
    const auto ms = [](auto a, auto b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // Reached only once the TIFF is saved. The time for writing it is in neither load_ms nor
    // merge_ms, as the last clock reading comes straight after the merge.
    return emit(nlohmann::ordered_json{{"path", out.string()},
                                       {"width", merged->image.width},
                                       {"height", merged->image.height},
                                       {"reference", merged->reference},
                                       {"stops", merged->stops},
                                       {"offsets", offsets},
                                       {"ghost_blocks", merged->ghost_blocks},
                                       {"dropped_blocks", merged->dropped_blocks},
                                       {"load_ms", ms(start, loaded)},
                                       {"merge_ms", ms(loaded, done)}},
                0);
}

}  // namespace orvan::probe
