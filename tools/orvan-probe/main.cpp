/*
 * Turns the first command-line word into a call of one subcommand handler and hands that handler's
 * return value back as the exit code. The handler gets a view of the words after its name, so its
 * args[0] is its own first argument, not the command. Nothing is opened or parsed here; each
 * handler checks its own arguments. Without a command, or with an unknown one, the usage goes to
 * stderr and the exit code is 2, which leaves stdout empty.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "probe.h"

int main(int argc, char** argv) {
    // The views point into argv, which lasts until the program ends, so handlers may keep them
    // without copying.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    static constexpr const char* usage =
        "usage: orvan-probe stock FILE | look FILE\n"
        "       orvan-probe photo FILE [--preview OUT.png | --thumbnail OUT.png [--size N]]\n"
        "       orvan-probe lens --db DIR (MAKE MODEL LENS FOCAL_MM [APERTURE] | PHOTO)\n"
        "       orvan-probe border PHOTO OUT.png STYLE [--size S] [--speed ISO] [--frame N]\n"
        "       orvan-probe gpu\n"
        "       orvan-probe recipe encode LOOK [--stocks DIR] | recipe decode TEXT|FILE\n"
        "       orvan-probe cube FILE [R G B]\n"
        "       orvan-probe lrimport FILE.xmp [--luts DIR]\n"
        "       orvan-probe export PHOTO LOOK OUT.{jpg,png,tif} [--quality Q]\n"
        "                          [--long-edge N | --times F] [--stocks DIR] [--luts DIR]\n"
        "                          [--lensfun DIR]\n"
        "       orvan-probe settings read session|slots|marks|edit|list FILE | settings key PATH\n"
        "       orvan-probe render PHOTO LOOK OUT.{png,pfm} [--size N] [--stocks DIR] [--luts "
        "DIR]\n"
        "                          [--lensfun DIR] [--threads N] [--gpu] [--compare]\n"
        "       orvan-probe hdr OUT.tif PHOTO PHOTO [PHOTO ...] [--no-line-up] [--ghosts 0..3]\n"
        "       orvan-probe auto PHOTO [LOOK] [--stocks DIR] [--luts DIR]\n"
        "       orvan-probe match PHOTO REFERENCE [LOOK] [--different] [--lut OUT.cube] "
        "[--stocks DIR]\n"
        "       orvan-probe panorama OUT.tif PHOTO PHOTO [PHOTO ...] [--projection KIND]\n"
        "                            [--no-cut] [--pixels N]\n"
        "       orvan-probe stock-check [--stocks DIR] [--grain] [--pairs] [--fixtures DIR]\n"
        "                          [PHOTO...]\n";
    // Must come before the split below: with no arguments front() would have no element to return,
    // and size() - 1 would wrap round to a huge length.
    if (args.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string_view command = args.front();
    // For `hdr out.tif a.dng b.dng` args holds four words and rest the last three, starting at
    // out.tif.
    const std::span<const std::string_view> rest(args.data() + 1, args.size() - 1);
    // The whole word is compared, case included, so "stock" does not catch "stock-check" and the
    // order of these tests is free.
    if (command == "stock") return orvan::probe::stock(rest);
    if (command == "look") return orvan::probe::look(rest);
    if (command == "photo") return orvan::probe::photo(rest);
    if (command == "lens") return orvan::probe::lens(rest);
    if (command == "border") return orvan::probe::border(rest);
    if (command == "gpu") return orvan::probe::gpu(rest);
    if (command == "recipe") return orvan::probe::recipe(rest);
    if (command == "cube") return orvan::probe::cube(rest);
    if (command == "lrimport") return orvan::probe::lrimport(rest);
    if (command == "export") return orvan::probe::export_photo(rest);
    if (command == "settings") return orvan::probe::settings_files(rest);
    if (command == "render") return orvan::probe::render(rest);
    if (command == "hdr") return orvan::probe::hdr_merge(rest);
    if (command == "auto") return orvan::probe::auto_look(rest);
    if (command == "match") return orvan::probe::match(rest);
    if (command == "panorama") return orvan::probe::panorama_photos(rest);
    if (command == "stock-check") return orvan::probe::stock_check(rest);
    std::fputs(usage, stderr);
    return 2;
}
