/*
 * Runs the matching of a photo's look to a reference picture and shows the outcome.
 * load_reference() and start_match() start slow work whose answers come through channels, and
 * take_reference() and poll_match() pick them up without waiting. Two optional receivers in
 * Matcher, loading and running, mark work under way; dropping one discards its answer. panel()
 * polls the match itself but not the reference, so its owner has to keep calling take_reference()
 * while one loads. What the user chooses comes back as a MatchAction for the caller to carry out.
 */
#include "matcher/panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <new>
#include <system_error>

#include "app/render_thread.h"
#include "app/widgets.h"
#include "photo/photo.h"

namespace orvan::matcher {

namespace {

constexpr std::uint32_t REFERENCE_SIDE = 2048;

// Runs on a loader thread and touches nothing of the Matcher, just its own path and sender. A
// failure to decode is sent too, as an error without an image.
void reference_loader(std::filesystem::path path, channel::Sender<LoadedReference> sender) {
    LoadedReference out;
    out.path = path;
    try {
        auto decoded = load_photo(path);
        if (!decoded) {
            out.error = decoded.error().text();
        } else {
            auto image = std::make_shared<const LinearImage>(decoded->downscale(REFERENCE_SIDE));
            *decoded = LinearImage{};
            // image is set last: take_reference() judges success by it, so running out of memory
            // while the picture is made must leave it null.
            out.picture = render::to_picture(*image);
            out.image = std::move(image);
        }
    } catch (const std::bad_alloc&) {
        out.error = "not enough memory to open it";
    }
    (void)sender.send(std::move(out));
}

std::string file_name(const std::filesystem::path& p) {
    return p.has_filename() ? p.filename().string() : std::string();
}

void error_label(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.9f, 0.45f, 0.35f, 1));
    // 0 wraps at the window's right edge. TextUnformatted below keeps a % in the message from
    // being read as a format.
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void hint(std::string_view text) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextDisabled("%.*s", static_cast<int>(text.size()), text.data());
    ImGui::PopTextWrapPos();
}

bool reference_row(const Matcher& m) {
    const bool clicked = ImGui::Button("Reference…");
    if (!m.reference_name.empty()) {
        ImGui::SameLine();
        ImGui::TextUnformatted(m.reference_name.c_str());
    }
    if (m.loading) {
        ImGui::SameLine();
        ImGui::TextDisabled("opening…");
    }
    return clicked;
}

void mode_row(Matcher& m, bool same) {
    // Done in each frame, because the photo can change after the reference was opened. A shape
    // that fits again doesn't bring the old mode back.
    if (!same) m.mode = MatchMode::different_photo;
    ImGui::BeginDisabled(!same);
    if (ImGui::RadioButton("Same photo, edited", m.mode == MatchMode::same_photo))
        m.mode = MatchMode::same_photo;
    widgets::item_hover_text(
        "Your photo edited elsewhere (or the camera's JPEG): matched pixel by pixel, and a LUT can "
        "be made");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::RadioButton("Different photo", m.mode == MatchMode::different_photo))
        m.mode = MatchMode::different_photo;
    widgets::item_hover_text("Any photo: matches its tones and colours overall");
}

void spinner() {
    const float t = static_cast<float>(ImGui::GetTime());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float r = ImGui::GetTextLineHeight() / 2 - 1;
    const ImVec2 c(at.x + r + 1, at.y + r + 1);
    ImDrawList* d = ImGui::GetWindowDrawList();
    d->PathArcTo(c, r, t * 6, t * 6 + 4.2f, 16);
    d->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2);
    // Drawing to the list doesn't move the cursor, so a dummy as high as a text line takes up the
    // space.
    ImGui::Dummy(ImVec2(2 * r + 2, 2 * r + 2));
}

void match_row(Matcher& m, const MatchInputs& inputs) {
    ImGui::BeginDisabled(!inputs.photo || m.running.has_value());
    if (ImGui::Button("Match")) start_match(m, inputs);
    ImGui::EndDisabled();
    if (m.running) {
        ImGui::SameLine();
        spinner();
        ImGui::SameLine();
        ImGui::TextDisabled("matching…");
    }
}

MatchAction result_rows(const Matched& r) {
    const ResultTexts t = result_texts(r);
    MatchAction action;
    ImGui::TextUnformatted(t.difference.c_str());
    widgets::item_hover_text(
        "Mean colour difference (ΔE): under 2 is hard to see, 5 is close, 10+ clearly different");
    if (!t.hint.empty()) hint(t.hint);
    for (const std::string& c : t.notes) ImGui::BulletText("%s", c.c_str());
    if (t.offers_settings && ImGui::Button("Apply settings"))
        action = ApplySettings{r.settings.settings};
    if (std::holds_alternative<std::string>(r.lut)) {
        hint(t.lut);
    } else if (const auto* lut = std::get_if<FittedLut>(&r.lut)) {
        ImGui::Separator();
        ImGui::TextUnformatted(t.lut.c_str());
        widgets::item_hover_text(
            "Also learns colour changes the sliders can't make (hue shifts, custom curves), but "
            "isn't adjustable");
        hint(t.lut_detail);
        if (ImGui::Button("Save and use LUT…")) action = SaveLut{lut->lut, lut->settings};
    }
    return action;
}

}  // namespace

// A limit belongs to the worse grade: 2.0 is close. The unrounded number decides, so 1.96 is
// printed as 2.0 but called nearly identical.
std::string_view grade(float d) {
    if (d < 2) return "(nearly identical)";
    if (d < 5) return "(close)";
    if (d < 10) return "(roughly)";
    return "(still different)";
}

ResultTexts result_texts(const Matched& r) {
    ResultTexts t;
    t.difference = fmt::format("Difference {:.1f} → {:.1f} {}", r.settings.before, r.settings.after,
                               grade(r.settings.after));
    if (!r.settings.closer) {
        // The current look is kept: there is nothing to apply or to list.
        t.hint = look_match::NO_CLOSER;
        t.offers_settings = false;
    } else if (r.changes.empty()) {
        t.hint = "No changes needed.";
    } else {
        t.notes = r.changes;
    }
    if (const auto* why = std::get_if<std::string>(&r.lut)) {
        t.lut = fmt::format("No LUT: {}", *why);
    } else if (const auto* lut = std::get_if<FittedLut>(&r.lut)) {
        t.lut = fmt::format("LUT: {:.1f} → {:.1f} {} (whole picture)", lut->whole.before,
                            lut->whole.after, grade(lut->whole.after));
        t.lut_detail = fmt::format(
            "{:.1f} → {:.1f} on the flat areas it learnt from, {:.1f} → {:.1f} on the {:.0f} % it "
            "never saw (edges, texture, clipping)",
            lut->learned.before, lut->learned.after, lut->unlearned.before, lut->unlearned.after,
            100 * lut->unlearned_share);
    }
    return t;
}

// Compares proportions, not sizes, because the reference was scaled down: 6000 × 4000 and 2048 ×
// 1365 match, while 3:2 and 4:3 are 12.5 % apart and don't. A height of 0 counts as 1, and a
// reference of width 0 gives infinity or NaN, which fails the test.
bool same_shape(const LinearImage* photo, const LinearImage& reference) {
    if (!photo) return false;
    const auto ratio = [](const LinearImage& im) {
        return static_cast<double>(im.width) / static_cast<double>(im.height == 0 ? 1 : im.height);
    };
    return std::abs(ratio(*photo) / ratio(reference) - 1) < 0.02;
}

// The old reference, its name and its texture stay until the new one has arrived, so a failed
// opening costs just the match and its result.
void load_reference(Matcher& m, const std::filesystem::path& path) {
    // The old loader's answer is no longer wanted; the loader itself runs on.
    m.loading.reset();
    m.running.reset();
    m.result = std::monostate{};
    auto [tx, rx] = channel::make<LoadedReference>();
    try {
        m.loaders.start(
            [path, tx = std::move(tx)]() mutable { reference_loader(path, std::move(tx)); });
    } catch (const std::system_error&) {
        // No thread: the channel is found closed.
    }
    m.loading.emplace(std::move(rx));
}

// True while the answer is still due. textures may be null: the reference is then taken without a
// texture to show.
bool take_reference(Matcher& m, platform::TextureStore* textures, const LinearImage* photo) {
    if (!m.loading) return false;
    LoadedReference got;
    const auto g = m.loading->try_receive(got);
    if (g == channel::Got::empty) return true;
    m.loading.reset();
    // got still has no image here, so a closed channel goes down the same path as a failed
    // opening.
    if (g == channel::Got::closed) got.error = "it stopped unexpectedly";
    if (!got.image) {
        m.result = fmt::format("Could not open reference: {}", got.error);
        return false;
    }
    // A match started meanwhile was against the old reference.
    m.running.reset();
    // Must come before the image is moved out of got below.
    m.mode = same_shape(photo, *got.image) ? MatchMode::same_photo : MatchMode::different_photo;
    m.reference_texture.reset();
    if (textures) m.reference_texture = textures->load("reference", got.picture);
    m.reference = std::move(got.image);
    m.reference_name = file_name(got.path);
    m.result = std::monostate{};
    return false;
}

// True while the answer is still due. A closed channel means that the match ended without one, so
// got isn't looked at then.
bool poll_match(Matcher& m) {
    if (!m.running) return false;
    LookMatchResult got;
    const auto g = m.running->try_receive(got);
    if (g == channel::Got::empty) return true;
    m.running.reset();
    if (g == channel::Got::closed)
        m.result = std::string("the match stopped unexpectedly");
    else if (auto* failed = std::get_if<Failed>(&got))
        m.result = std::move(failed->text);
    else
        m.result = std::move(std::get<Matched>(got));
    return false;
}

// Stays true after a worker has finished until its answer is picked up, so a caller that polls
// while this is true misses none.
bool under_way(const Matcher& m) { return m.loading.has_value() || m.running.has_value(); }

// Without a photo or a reference it leaves everything as it was, the last result included.
void start_match(Matcher& m, const MatchInputs& inputs) {
    if (!inputs.photo || !m.reference) return;
    LookMatchJob job;
    job.photo = *inputs.photo;
    job.reference = m.reference;
    job.settings = inputs.settings;
    job.controls = inputs.controls;
    job.stock = inputs.stock;
    job.same_photo = m.mode == MatchMode::same_photo;
    job.title = fmt::format("matched to {}", m.reference_name);
    // Starting anew drops the answer of a match still running, and clearing the result keeps old
    // numbers from standing below the spinner.
    m.running.reset();
    m.result = std::monostate{};
    m.running.emplace(start_look_match(std::move(job)));
}

MatchAction panel(Matcher& m, const MatchInputs& inputs, bool& show_reference) {
    poll_match(m);
    // A click ends the panel here: the rows below are left out for that one frame.
    if (reference_row(m)) return PickReference{};
    if (!m.reference) {
        if (const auto* error = std::get_if<std::string>(&m.result)) error_label(*error);
        hint("A photo whose look you want: your photo edited elsewhere, or any photo.");
        return {};
    }
    // Comes before match_row() so that a click on Match can't start a same-photo match on pictures
    // of different shapes.
    mode_row(m, same_shape(inputs.photo, *m.reference));
    ImGui::Checkbox("Show reference", &show_reference);
    match_row(m, inputs);
    if (const auto* error = std::get_if<std::string>(&m.result)) {
        error_label(*error);
        return {};
    }
    if (const auto* r = std::get_if<Matched>(&m.result)) return result_rows(*r);
    return {};
}

}  // namespace orvan::matcher
