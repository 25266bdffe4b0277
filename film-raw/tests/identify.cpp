/*
 * Runs LibRaw's command-line tool on a file and turns its printed report into fields. The output
 * is collected as lines first, because a matrix sits on the three lines after its heading; then
 * the lines are matched by their labels, in whatever order they come. A label that does not appear
 * leaves its field at the default, and a report without an image size counts as no result.
 */
#include "identify.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

namespace orvan::testing {
namespace {

// Matches at the very start of the line, so indentation belongs to the prefix, as in the two
// spaces before "As shot"; `rest` is left alone when there is no match.
bool starts(const std::string& line, const std::string& prefix, std::string* rest) {
    if (line.rfind(prefix, 0) != 0) return false;
    *rest = line.substr(prefix.size());
    return true;
}

}  // namespace

std::optional<Identified> raw_identify(const std::filesystem::path& file) {
    const std::string command = "raw-identify -v '" + file.string() + "' 2>/dev/null";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) return std::nullopt;
    std::vector<std::string> lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    Identified id;
    bool sized = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string rest;
        if (starts(line, "Image size:", &rest)) {
            // Takes the separator between the two numbers, so that the height is read after it.
            char x;
            std::istringstream(rest) >> id.width >> x >> id.height;
            sized = true;
        } else if (starts(line, "Image flip:", &rest)) {
            id.flip = std::stoi(rest);
        } else if (starts(line, "Raw colors:", &rest)) {
            id.colors = std::stoi(rest);
        } else if (starts(line, "Filter pattern:", &rest)) {
            std::istringstream(rest) >> id.filter_pattern;
        } else if (starts(line, "black:", &rest)) {
            id.black = static_cast<unsigned>(std::stoul(rest));
        } else if (starts(line, "  As shot", &rest)) {
            std::array<float, 4> v{};
            std::istringstream in(rest);
            for (float& f : v) in >> f;
            id.as_shot = v;
        } else if (starts(line, "Derived D65 multipliers:", &rest)) {
            std::array<float, 3> v{};
            std::istringstream in(rest);
            for (float& f : v) in >> f;
            id.daylight = v;
        } else if (starts(line, "Camera2RGB matrix", &rest) && i + 3 < lines.size()) {
            std::array<float, 9> m{};
            for (int r = 0; r < 3; ++r) {
                std::istringstream in(lines[i + 1 + r]);
                // Row r, column c goes to 3r + c: the third line's first number lands at index 6.
                for (int c = 0; c < 3; ++c) in >> m[3 * r + c];
            }
            id.camera_to_rgb = m;
        } else if (starts(line, "ISO speed:", &rest)) {
            id.iso = std::stof(rest);
        } else if (starts(line, "Timestamp:", &rest)) {
            id.timestamp = rest.substr(rest.find_first_not_of(' '));
        }
    }
    if (!sized) return std::nullopt;
    return id;
}

}  // namespace orvan::testing
