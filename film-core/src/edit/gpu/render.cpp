// The render's pass graph: the GPU twin of pipeline::apply. It prepares on
// the CPU what the CPU render prepares (the lit edit, the film, the curve
// table, the lens table, the detail plan, the kernels), sends the GPU only
// what changed since the last render, makes the textures the effects need
// (kept while the photo's size stays), and records the passes in the CPU
// pipeline's order:
//   1 lens, 2 spots, 3 masks on the light, 4 detail chain, 5 film softness,
//   6 halo or 7 glow map, 8 diffusion map, 9 film densities, 10 far and
//   11 spot spread of the layers, 12 the edit pass, 13 masks on the print,
//   14 scan.
// "Current" is the texture holding the picture so far; each pass writes a
// texture of its own, so no pass reads what it writes.

#include <algorithm>
#include <cmath>

#include "edit/analysis/measures.h"
#include "edit/detail/plan.h"
#include "edit/geometry/lens.h"
#include "edit/gpu/editor_state.h"
#include "edit/gpu/film_light.h"
#include "edit/pipeline/film_light.h"
#include "edit/pipeline/halation_maps.h"
#include "edit/pipeline/render.h"
#include "edit/stages/curve_table.h"
#include "film/halation.h"
#include "film/measured.h"
#include "film/spread.h"

namespace orvan::gpu {

// One render's recording: the state, the photo, the effective edit and
// the picture so far.
struct GpuEditor::State::Render {
    // Borrowed references: record() builds one Render on its stack, so the state, photo and
    // settings must outlive that call and nothing here owns a texture.
    State& s;
    Context& gl;
    Photo& photo;
    const EditParams& settings;
    std::uint32_t w, h;
    // Starts at the photo's source and moves to a pass's output once that pass is dispatched. It
    // is a pointer into the photo's own textures, so dropping or remaking the one it points at
    // would leave it dangling.
    const Texture* current;

    // Counts groups in blocks of 8 by 8 pixels, so an entry dispatched through here has to use
    // workgroups of that size to cover the picture.
    void dispatch_picture() { gl.dispatch(groups(w, 8), groups(h, 8)); }

    // The map routine: a source pass into A, then three box blurs of
    // radius r along rows (A into B) and columns (B back into A).
    std::expected<void, GpuError> map_routine(std::string_view source, const Texture& picture, Texture& a,
                                              Texture& b, const Buffer& blur, std::uint32_t r) {
        gl.use(s.program("halation", source));
        gl.bind_uniform(0, s.uniform("params"));
        gl.bind_texture(1, picture);
        gl.bind_image(2, a);
        dispatch_picture();
        // With radius 0 the unblurred source map already lies in A, which is where callers read
        // the result; B stays untouched.
        if (r == 0) return {};
        if (auto e = gl.write(blur, bytes_of(GpuBlur{r})); !e) return e;
        // Each round ends back in A, so any number of rounds leaves the result in the same
        // texture. Three box blurs in a row come close to a Gaussian, at a cost per pixel that
        // need not grow with the radius.
        for (int pass = 0; pass < 3; ++pass) {
            gl.use(s.program("halation", "blur_rows"));
            gl.bind_uniform(3, blur);
            gl.bind_texture(4, a);
            gl.bind_image(5, b);
            // The group count follows the height alone, so one invocation has to walk a whole row;
            // the column pass below does the same with the width.
            gl.dispatch(groups(h, 64), 1);
            gl.use(s.program("halation", "blur_columns"));
            gl.bind_uniform(3, blur);
            gl.bind_texture(4, b);
            gl.bind_image(5, a);
            gl.dispatch(groups(w, 64), 1);
        }
        return {};
    }

    // The kernel routine: rows of the input into the scratch, columns of
    // the scratch into the output (which may be the input).
    std::expected<void, GpuError> kernel_routine(const spread::RgbKernel& kernel, const Buffer& buffer,
                                                 const Texture& input, const Texture& scratch,
                                                 const Texture& output) {
        // The input may also be the output because the rows pass has finished reading it before
        // the columns pass writes. The scratch must differ from both, or a pass would read the
        // texture it is writing.
        if (auto e = gl.write(buffer, bytes_of(GpuKernel::of(kernel))); !e) return e;
        gl.use(s.program("layer spread", "rows"));
        gl.bind_uniform(0, buffer);
        gl.bind_texture(1, input);
        gl.bind_image(2, scratch);
        dispatch_picture();
        gl.use(s.program("layer spread", "columns"));
        gl.bind_uniform(0, buffer);
        gl.bind_texture(1, scratch);
        gl.bind_image(2, output);
        dispatch_picture();
        return {};
    }

    // One pass of the detail module: inputs at 2..5 (placeholders where
    // none), outputs at 6 and 7.
    void detail_pass(std::string_view entry, const Buffer& radius, std::array<const Texture*, 4> in,
                     const Texture& out0, const Texture* out1 = nullptr, bool line = false, bool rows = false) {
        gl.use(s.program("detail", entry));
        gl.bind_uniform(0, s.uniform("detail"));
        gl.bind_uniform(1, radius);
        // A shorter list of inputs leaves null pointers at its end, and these get the placeholder,
        // so no slot keeps a texture bound by an earlier pass.
        for (int k = 0; k < 4; ++k) gl.bind_texture(2 + k, in[k] ? *in[k] : s.dummy_glow);
        gl.bind_image(6, out0);
        gl.bind_image(7, out1 ? *out1 : s.dummy_storage);
        // Picture passes use 8 by 8 blocks. Line passes run one invocation per row (`rows` true)
        // or per column, in groups of 64, so `rows` has to match the direction the entry walks.
        if (!line) dispatch_picture();
        else gl.dispatch(groups(rows ? h : w, 64), 1);
    }

    // A box mean of `t` with the radius record, `scratch` between rows and
    // columns.
    void box(const Texture& t, const Texture& scratch, const Buffer& radius) {
        // The mean replaces the contents of `t`, and `scratch` is overwritten. A caller must
        // therefore pass a scratch that holds nothing it still needs.
        detail_pass("box_rows", radius, {&t}, scratch, nullptr, true, true);
        detail_pass("box_columns", radius, {&scratch}, t, nullptr, true, false);
    }

    std::expected<void, GpuError> detail_chain(const DetailPlan& plan);
    std::expected<void, GpuError> scan(const scan::ScanPlan& plan);
};

// Runs the detail tools over five full-size textures. d[0], d[1] and d[4] are work space that is
// reused from tool to tool; once "finish" has run, the picture lives in d[2] or d[3]. Before
// changing a pass, check which later pass still reads the texture it writes.
std::expected<void, GpuError> GpuEditor::State::Render::detail_chain(const DetailPlan& plan) {
    auto& d = photo.detail;
    for (auto& t : d)
        if (auto e = s.need(t, "detail", w, h, Format::rgba32f); !e) return e;
    const bool lightroom = plan.lightroom_dehaze;
    // Both air lights are measured beforehand on the photo; the dehaze variant in the plan picks
    // the one that goes into the record.
    const Rgb air = lightroom ? photo.measures.lightroom_air_light : photo.measures.air_light;
    if (auto e = gl.write(s.uniform("detail"), bytes_of(GpuDetail::of(plan, air))); !e) return e;
    const auto radii = detail_radii(plan);
    // The order must match that of detail_radii, since record i receives radius i. Entries 5 and 6
    // are the two tone sets, reached below as 5 + i.
    const Buffer* box_of[7] = {&s.uniform("box chroma"), &s.uniform("box luma"),   &s.uniform("box clarity"),
                               &s.uniform("box texture"), &s.uniform("box dehaze"), &s.uniform("box tone", 0),
                               &s.uniform("box tone", 1)};
    for (std::size_t i = 0; i < 7; ++i)
        if (auto e = gl.write(*box_of[i], bytes_of(radii[i])); !e) return e;
    const Buffer &chroma = *box_of[0], &luma = *box_of[1], &clarity = *box_of[2], &texture = *box_of[3],
                 &dehaze = *box_of[4];
    const Texture* n = current;
    // Null for a map that has not been sent, which detail_pass turns into the placeholder.
    auto map_of = [&](std::size_t i) { return photo.map_sent[i] ? &photo.map_textures[i] : nullptr; };
    const Texture *tone_map = map_of(0), *clarity_map = map_of(1), *haze_map = map_of(2);

    // Follows the pattern of a guided filter: per-pixel products, box means, coefficients from
    // those means, then box means of the coefficients. The smoothed coefficients stay in d[2] and
    // d[3] until "denoise" reads them.
    if (plan.chroma_radius != 0) {
        detail_pass("prepare_chroma", chroma, {n}, d[0], &d[1]);
        box(d[0], d[4], chroma);
        box(d[1], d[4], chroma);
        detail_pass("chroma_coeffs", chroma, {&d[0], &d[1]}, d[2], &d[3]);
        box(d[2], d[4], chroma);
        box(d[3], d[4], chroma);
    }
    // Works in d[0], d[1] and d[4] alone, because d[2] and d[3] still hold the chroma
    // coefficients. Its own smoothed coefficients end in d[1].
    if (plan.luma_radius != 0) {
        detail_pass("prepare_luma", luma, {n}, d[0]);
        box(d[0], d[4], luma);
        detail_pass("luma_coeffs", luma, {&d[0]}, d[1]);
        box(d[1], d[4], luma);
    }
    // Not tied to either radius, because "finish" takes its picture from d[0]. It may overwrite
    // d[0] since both coefficient steps are done with it.
    detail_pass("denoise", luma, {n, &d[2], &d[3], &d[1]}, d[0]);
    // The blurred copy goes to d[1], whose luma coefficients are spent by now, while d[0] keeps
    // the unblurred picture; "finish" needs the two side by side.
    if (plan.sharpen_kernel != 0) {
        detail_pass("gauss_rows", luma, {&d[0]}, d[4]);
        detail_pass("gauss_columns", luma, {&d[4]}, d[1]);
    }
    // Takes the chain's input `n` as well as the denoised picture. Writing d[2] ends the life of
    // the chroma coefficients, so this cannot move ahead of "denoise".
    detail_pass("finish", luma, {&d[0], &d[1], n}, d[2]);
    // Index of the texture that holds the picture, 2 or 3 from here on. The tools below read
    // d[now], write the other one and then switch.
    std::size_t now = 2;  // D3

    // Highlights, then Shadows; the stops map S is the last one written.
    const Texture* stops = &d[1];
    int ran = 0;
    // Both sets measure the same d[2], which stays unchanged here; what passes from the first to
    // the second is the stops map. The order matters because the second run reads the first one's
    // output.
    for (std::size_t i = 0; i < 2; ++i) {
        if (plan.tone_sets[i].radius == 0) continue;
        const Buffer& tone = *box_of[5 + i];
        detail_pass("prepare_tone", tone, {&d[2]}, d[0]);
        box(d[0], d[4], tone);
        detail_pass("tone_coeffs", tone, {&d[0]}, d[4]);
        box(d[4], d[0], tone);
        // If one set runs, its stops go to d[1]. If both run, the first writes d[1], and the
        // second reads d[1] and writes d[0], which is free again after serving as box scratch.
        // Counting `ran` rather than `i` keeps this right when Highlights is skipped.
        const Texture& out = ran == 0 ? d[1] : d[0];
        detail_pass("tone_stops", tone, {&d[2], &d[4], ran == 1 ? &d[1] : nullptr}, out);
        stops = &out;
        ++ran;
    }
    // Has to come before dehaze, texture and clarity, which reuse d[0] and d[1] and so destroy the
    // stops map.
    if (plan.photo_gains_on() && photo.map) {
        detail_pass("photo_gains", luma, {&d[2], stops, tone_map, clarity_map}, d[3]);
        now = 3;
    }
    auto other = [&] { return now == 2 ? std::size_t{3} : std::size_t{2}; };
    if (plan.dehaze_amount != 0.0f && plan.dehaze_radius > 0) {
        const Texture* picture = &d[now];
        // Builds a dark map and takes its minimum along rows, then columns, which equals a minimum
        // over a square window. The result returns to d[0] for "haze_means".
        if (lightroom) {
            detail_pass("haze_dark", dehaze, {picture}, d[0]);
            detail_pass("haze_min_rows", dehaze, {&d[0]}, d[4]);
            detail_pass("haze_min_columns", dehaze, {&d[4]}, d[0]);
        }
        detail_pass("haze_means", dehaze, {picture, &d[0]}, d[1]);
        box(d[1], d[4], dehaze);
        detail_pass("haze_coeffs", dehaze, {&d[1]}, d[0]);
        box(d[0], d[4], dehaze);
        const std::size_t to = other();
        // Reads the picture as it stands now, the smoothed coefficients and also `n`, the picture
        // as it entered the chain. Hence `n` must not be one of the textures written here.
        detail_pass("dehaze", dehaze, {picture, &d[0], haze_map, n}, d[to]);
        now = to;
    }
    // Texture runs before clarity, so clarity works on its result. The two share their steps and
    // differ in radius record and shader entries.
    for (const auto& [radius, record, coeffs, entry] :
         {std::tuple{plan.texture_radius, &texture, "texture_coeffs", "texture"},
          std::tuple{plan.clarity_radius, &clarity, "clarity_coeffs", "clarity"}}) {
        if (radius == 0) continue;
        const Texture* picture = &d[now];
        detail_pass("prepare_clarity", *record, {picture}, d[0]);
        box(d[0], d[4], *record);
        detail_pass(coeffs, *record, {&d[0]}, d[1]);
        box(d[1], d[4], *record);
        const std::size_t to = other();
        detail_pass(entry, *record, {picture, &d[0], &d[1]}, d[to]);
        // With neither gains nor dehaze, the picture starts in d[2]: texture moves it to d[3] and
        // clarity back to d[2]. If texture is skipped, clarity ends in d[3].
        now = to;
    }
    current = &d[now];
    return {};
}

// Finishes the print in place: it reads photo.dst through a copy and writes the result back there,
// so it has to run after the passes that draw into dst.
std::expected<void, GpuError> GpuEditor::State::Render::scan(const scan::ScanPlan& plan) {
    auto& t = photo.scan;
    for (std::size_t i = 0; i < 4; ++i)
        if (auto e = s.need(t[i], "scan", w, h, Format::r32f); !e) return e;
    if (auto e = s.need(t[4], "scan", w, h, Format::rgba32f); !e) return e;
    // Sides and sigmas pair up by index: 0 and 1 are sharpness across and down, 2 and 3 mist
    // across and down. A 600 by 400 picture gives rows of 600, 400, 600 and 400 floats.
    const std::uint32_t sides[4] = {w, h, w, h};
    const float sigmas[4] = {plan.sharpness_radius, plan.sharpness_radius, plan.mist_radius, plan.mist_radius};
    for (std::size_t i = 0; i < 4; ++i) {
        // One row of n floats each, across or down the picture.
        if (auto e = s.need(photo.scan_ones[i], "scan ones", sides[i], 1, Format::r32f); !e) return e;
        const std::vector<float> ones = halation::blurred_ones(sides[i], sigmas[i]);
        if (auto e = gl.write(photo.scan_ones[i], bytes_of_vector(ones)); !e) return e;
    }
    // The last pass writes dst, so the picture it reads must be a separate copy. Both maps are
    // made from this copy too, which keeps mist from seeing a sharpened picture.
    gl.copy_texture(photo.dst, t[4]);
    if (plan.sharpness_radius > 0)
        if (auto e = map_routine("scan_sharp_source", t[4], t[0], t[1], s.uniform("scan sharpness blur"),
                                 box_radius_of(plan.sharpness_radius));
            !e)
            return e;
    // Has its own textures and blur record, so the sharpness map in t[0] survives until "finish"
    // reads both.
    if (plan.mist_radius > 0)
        if (auto e = map_routine("scan_mist_source", t[4], t[2], t[3], s.uniform("scan mist blur"),
                                 box_radius_of(plan.mist_radius));
            !e)
            return e;
    if (auto e = gl.write(s.uniform("scan"), bytes_of(scan_record(plan))); !e) return e;
    gl.use(s.program("scan", "finish"));
    gl.bind_uniform(0, s.uniform("scan"));
    gl.bind_texture(1, t[4]);
    gl.bind_texture(2, t[0]);
    gl.bind_texture(3, t[2]);
    gl.bind_image(4, photo.dst);
    for (int i = 0; i < 4; ++i) gl.bind_texture(5 + i, photo.scan_ones[static_cast<std::size_t>(i)]);
    dispatch_picture();
    return {};
}

// Prepares tables, plans and textures first and then records passes. A failure returns at once;
// the held keys are set after their uploads succeed, so a failed upload is tried again on the next
// render.
std::expected<void, GpuError> GpuEditor::State::record(const EditParams& params, const Lut3d* look,
                                                      const FilmStock* given) {
    Context& gl = *context;
    // 1. The effective edit: the film light folded in.
    const std::optional<EditParams> lit = pipeline::lit_for_film(params, given);
    // A reference into `lit` when the film light changed something, so `lit` must stay alive to
    // the end of the function.
    const EditParams& settings = lit ? *lit : params;

    // 2. The LUT, or the profile it carries: its RGB table by the profile's
    // fingerprint, a plain table by its own key; the early grid by identity.
    profile::Ready ready;
    // Asked on each render because it depends on the strength, whereas the RGB table below depends
    // on the profile alone and can stay.
    if (look && look->profile()) ready = look->profile()->ready(settings.lut_strength);
    if (look) {
        const std::shared_ptr<const profile::Profile>& carried = look->profile();
        // The flag keeps the two kinds of key apart: a fingerprint and a plain table's key with
        // equal values still count as different tables.
        const LutKey key = carried ? LutKey{true, carried->fingerprint()} : LutKey{false, lut_key(*look)};
        if (lut_held != key) {
            std::uint32_t n = look->size(), across = n, down = n, deep = n;
            std::vector<float> texels;
            if (carried && carried->rgb()) {
                const profile::Grid& grid = carried->rgb()->grid;
                n = static_cast<std::uint32_t>(grid.size);
                across = n;
                // A one-dimensional grid of 256 entries becomes a 256 by 1 by 1 texture; a cubic
                // grid of size 33 becomes 33 by 33 by 33.
                down = deep = grid.one_dimensional ? 1 : n;
                texels = colour_texels(grid.entries);
            } else {
                texels = lut_texels(*look);
            }
            auto made = gl.texture3("lut", across, down, deep);
            if (!made) return std::unexpected(made.error());
            if (auto e = gl.write(*made, bytes_of_vector(texels)); !e) return e;
            // Replaced only after the write has succeeded, together with its key, so the held key
            // always describes the texture in use.
            lut_texture = std::move(*made);
            lut_held = key;
            ++counted.lut;
        }
        // The early grid can change while the RGB table stays, as it comes from `ready`, so it is
        // tracked apart from lut_held. A different grid or a different profile sends it again.
        if (carried && ready.early && (early_held != ready.early || early_profile != carried->fingerprint())) {
            const auto side = static_cast<std::uint32_t>(ready.early->size);
            auto made = gl.texture3("early table", side, side, side);
            if (!made) return std::unexpected(made.error());
            if (auto e = gl.write(*made, bytes_of_vector(colour_texels(ready.early->entries))); !e) return e;
            early_texture = std::move(*made);
            early_held = ready.early;
            early_profile = carried->fingerprint();
            ++counted.early;
        }
    }

    // 3. The curve table, sent when it differs from the one held.
    const std::optional<CurveTable> table = CurveTable::from(settings);
    if (table) {
        const auto entries = table->entries();
        // Compares the entries themselves, not the settings, so an edit that leaves the curves as
        // they were costs no upload.
        if (!curves || !std::equal(entries.begin(), entries.end(), curves_held.begin(), curves_held.end())) {
            if (auto e = need(curves, "curves", CurveTable::ROW, 3, Format::rgba32f); !e) return e;
            if (auto e = gl.write(curves, bytes_of_vector(entries)); !e) return e;
            curves_held.assign(entries.begin(), entries.end());
            ++counted.curves;
        }
    }

    // 4. Nothing more without a photo.
    if (!photo) return std::unexpected(GpuError::no_image());
    // A mask error kept from earlier stops the render here, before any pass is recorded. The LUT
    // and curve tables sent above stay held for the next attempt.
    if (masks_error) return std::unexpected(*masks_error);
    const std::uint32_t w = photo->width, h = photo->height;
    const Frame frame = Frame::of(w, h);
    const float longer = static_cast<float>(std::max(w, h));
    const bool film_on = settings.film_amount != 0.0f;
    Render r{*this, gl, *photo, settings, w, h, &photo->src};

    // 5. The lens table, sent when its entries change.
    const std::optional<LensTable> lens_plan = LensTable::new_table(settings, lens, w, h);
    if (lens_plan) {
        const GpuLens place{lens_plan->centre.x, lens_plan->centre.y, lens_plan->half_diagonal,
                            lens_plan->max_radius};
        if (auto e = gl.write(uniform("lens"), bytes_of(place)); !e) return e;
        // The small placement record is written each time, the table itself only when its entries
        // differ from the last ones sent.
        if (!lens_uploaded || *lens_uploaded != lens_plan->entries) {
            if (auto e = gl.write(lens_table, std::as_bytes(std::span(lens_plan->entries))); !e) return e;
            lens_uploaded = lens_plan->entries;
            ++counted.lens;
        }
        if (auto e = need(photo->lens_corrected, "lens corrected", w, h, Format::rgba32f); !e) return e;
    }

    // 6. The photo map, for the film-off tone tools that need the whole
    // photo; made from the small copy, lens corrected, as the CPU makes it.
    const bool tones = settings.highlights != 0.0f || settings.shadows != 0.0f;
    // Highlights and shadows need the map in either direction, clarity and dehaze only when
    // positive.
    if (!film_on && (tones || settings.clarity > 0.0f || settings.dehaze > 0.0f)) {
        const MapKey key = MapKey::of(settings, lens);
        // A null map counts as not made, so it is tried again on the next render even if the key
        // is the same.
        if (!photo->map || photo->map_key != key) {
            photo->map = pipeline::make_photo_map(photo->small, settings, lens);
            photo->map_key = key;
            // Marks the three textures as stale; without this, fill() would keep the cells of the
            // previous map.
            photo->map_sent = {};
            ++counted.photo_maps;
        }
        if (const PhotoMap* map = photo->map.get()) {
            const auto cols = static_cast<std::uint32_t>(map->width()), rows = static_cast<std::uint32_t>(map->height());
            // Each map goes up once; its texture stays while the map's size does.
            auto fill = [&](std::size_t which, auto&& cells) -> std::expected<void, GpuError> {
                Texture& t = photo->map_textures[which];
                if (photo->map_sent[which]) return {};
                std::vector<float> texels;
                texels.reserve(cells.size() * 4);
                for (const auto& c : cells) {
                    // Pads a cell to the four floats of an rgba32f texel: a cell of two values (a,
                    // b) goes up as (a, b, 0, 0).
                    for (std::size_t k = 0; k < 4; ++k) texels.push_back(k < c.size() ? c[k] : 0.0f);
                }
                // Dropped by hand when the grid size changes, so that need() makes a new one to
                // match the cells about to be written.
                if (t && (t.width() != cols || t.height() != rows)) t = {};
                if (auto e = need(t, "photo map", cols, rows, Format::rgba32f); !e) return e;
                if (auto e = gl.write(t, bytes_of_vector(texels)); !e) return e;
                photo->map_sent[which] = true;
                return {};
            };
            if (tones)
                if (auto e = fill(0, map->tone_map().cells); !e) return e;
            if (settings.clarity > 0.0f)
                if (auto e = fill(1, map->clarity_map().cells); !e) return e;
            if (settings.dehaze > 0.0f)
                if (auto e = fill(2, map->haze_map().cells); !e) return e;
        }
    }

    // 7. The detail plan.
    const PhotoMap* map = !film_on ? photo->map.get() : nullptr;
    const std::optional<DetailPlan> plan = DetailPlan::new_plan(settings, frame, photo->measures.tones, map);

    // 8. Diffusion.
    const bool diffusion_on = pipeline::diffuses(settings);
    if (diffusion_on)
        for (auto& t : photo->diffusion)
            if (auto e = need(t, "diffusion", w, h, Format::r32f); !e) return e;

    // 9. The film.
    std::optional<FilmStock> built_in;
    if (!given) built_in = FilmStock::built_in_slide();
    const Film film = pipeline::film(settings, given ? *given : *built_in);
    // Later steps take their figures from the stock inside `film`, not from `given`, so they agree
    // with the film record sent to the GPU.
    const FilmStock& developed = film.stock;

    // 10. The measured print table, sent when its stock or paper changes.
    if (film_on && film.print && film.print->measured) {
        const std::pair choice{film.print->measured->stock, film.print->measured->variant};
        if (print_held != choice) {
            const auto& t = measured::print_table(choice.first, choice.second);
            const auto side = static_cast<std::uint32_t>(measured::PRINT_TABLE_SIZE);
            auto made = gl.texture3("print table", side, side, side);
            if (!made) return std::unexpected(made.error());
            if (auto e = gl.write(*made, bytes_of_vector(colour_texels(t.entries))); !e) return e;
            print_texture = std::move(*made);
            print_held = choice;
            ++counted.print_table;
        }
    }

    // 11. The layer spread's kernels.
    std::optional<spread::LayerKernels> layer_kernels;
    if (film_on && developed.mixes_layers()) {
        layer_kernels = spread::layer_kernels(developed.interlayer_spread,
                                              pipeline::on_frame(spread::SPOT_SPREAD_UM, settings), longer);
        // The kernels can come back empty even for a stock that mixes layers. The passes below
        // test the kernels, not the stock, and so match the textures made here.
        if (layer_kernels)
            for (auto& t : photo->film_layers)
                if (auto e = need(t, "film layers", w, h, Format::rgba32f); !e) return e;
    }

    // 12. Film softness.
    std::optional<spread::RgbKernel> softness;
    if (film_on && settings.film_softness > 0.0f) {
        // Scales the scatter of the three colours alike: a softness of 0.5 halves each of them.
        const float k = settings.film_softness;
        softness = spread::scatter_kernel(developed.scatter[0] * k, developed.scatter[1] * k,
                                          developed.scatter[2] * k, longer);
        if (softness)
            for (auto& t : photo->film_softness)
                if (auto e = need(t, "film softness", w, h, Format::rgba32f); !e) return e;
    }

    // 13. Halation: the halo for a base of known thickness, else the glow map.
    const bool halates = pipeline::halates(settings);
    const bool halo_mode = developed.base > 0.0f && halates;
    std::optional<halation::Halo> halo;
    if (halo_mode) {
        // A radius setting of 20 uses the base as it is; 10 halves it and 40 doubles it.
        halo = halation::Halo::make(developed.base * settings.halation_radius / 20.0f, longer);
        check(halo->factor > 0, "a halo has at least one pixel a cell");
        // The halo works on a coarser grid of factor by factor pixels a cell: with factor 4, a 600
        // by 400 picture needs 150 by 100 cells.
        const std::uint32_t cols = groups(w, halo->factor), rows = groups(h, halo->factor);
        // The factor follows the settings, so the grid can change while the photo stays. The old
        // textures are dropped first, or need() would be asked for a size they do not have.
        if (cols != photo->halo_columns || rows != photo->halo_rows) {
            for (auto& t : photo->halo) t = {};
            photo->halo_columns = cols, photo->halo_rows = rows;
        }
        for (auto& t : photo->halo)
            if (auto e = need(t, "halo", cols, rows, Format::rgba32f); !e) return e;
    }
    // Halo and glow exclude each other, so the edit pass reads both through one binding.
    const bool glow_on = !halo_mode && halates;

    // 14. The scan's plan.
    std::optional<scan::ScanPlan> scan_plan;
    if (film_on) scan_plan = pipeline::scan_plan(settings, frame, developed);

    // 16. The per-render records.
    GpuFrame gpu_frame = GpuFrame::with_lut(w, h, look);
    gpu_frame.set_profile(ready);
    const Rgb colour = pipeline::halation_colour(settings, developed);
    if (halo_mode) {
        const Rgb part = pipeline::halo_part(colour);
        // The fourth value tells the shader which kind it gets: 0 for none, 1 for the glow map, 2
        // for the halo.
        gpu_frame.halation = {part[0], part[1], part[2], 2};
    } else {
        gpu_frame.halation = {colour[0], colour[1], colour[2], glow_on ? 1.0f : 0.0f};
    }
    gpu_frame.effects = {diffusion_on ? 1.0f : 0.0f, layer_kernels ? 1.0f : 0.0f,
                         halo_mode ? static_cast<float>(halo->factor) : 0.0f, 0};
    // Written ahead of the passes because the map routine, the halo and the edit entries all bind
    // "params".
    if (auto e = gl.write(uniform("params"), bytes_of(settings)); !e) return e;
    if (auto e = gl.write(uniform("frame"), bytes_of(gpu_frame)); !e) return e;
    if (auto e = gl.write(uniform("film"), bytes_of(GpuFilm::of(film))); !e) return e;

    // 17. The passes.
    if (lens_plan) {
        gl.use(program("lens", "correct"));
        gl.bind_uniform(0, uniform("lens"));
        gl.bind_texture(1, *r.current);
        gl.bind_texture(2, lens_table);
        gl.bind_image(3, photo->lens_corrected);
        r.dispatch_picture();
        r.current = &photo->lens_corrected;
    }

    if (masks) {
        // Carries both sizes because the mask maps may be smaller or larger than the picture they
        // act on.
        const GpuLocal local{static_cast<float>(masks->map_width), static_cast<float>(masks->map_height),
                             static_cast<float>(w), static_cast<float>(h)};
        if (auto e = gl.write(uniform("masks"), bytes_of(local)); !e) return e;
        if (masks->spot_count > 0) {
            if (auto e = need(photo->spots, "spots", w, h, Format::rgba32f); !e) return e;
            gl.use(program("spots", "mend"));
            gl.bind_uniform(0, uniform("spots"));
            gl.bind_texture(1, *r.current);
            gl.bind_image(2, photo->spots);
            r.dispatch_picture();
            r.current = &photo->spots;
        }
        if (masks->light) {
            if (auto e = need(photo->masks_a, "masks", w, h, Format::rgba32f); !e) return e;
            gl.use(program("masks", "light"));
            gl.bind_uniform(0, uniform("masks"));
            gl.bind_texture(1, *r.current);
            gl.bind_texture(2, masks->light);
            // The light masks use one map where the print masks use two; the placeholder fills the
            // second slot.
            gl.bind_texture(3, dummy_curves);
            gl.bind_image(4, photo->masks_a);
            r.dispatch_picture();
            r.current = &photo->masks_a;
        }
    }

    if (plan)
        if (auto e = r.detail_chain(*plan); !e) return e;

    if (softness) {
        const auto& t = photo->film_softness;
        if (auto e = r.kernel_routine(*softness, uniform("film softness"), *r.current, t[1], t[0]); !e) return e;
        r.current = &t[0];
    }

    const Texture* glow = &dummy_glow;
    if (halo_mode) {
        if (auto e = gl.write(uniform("halo"), bytes_of(GpuHalo::of(*halo))); !e) return e;
        gl.use(program("halo", "shrink"));
        gl.bind_uniform(0, uniform("params"));
        gl.bind_uniform(1, uniform("halo"));
        gl.bind_texture(2, *r.current);
        gl.bind_image(3, photo->halo[0]);
        // Dispatched over the halo's cells, not the picture's pixels, so dispatch_picture() would
        // be wrong here.
        gl.dispatch(groups(photo->halo_columns, 8), groups(photo->halo_rows, 8));
        gl.use(program("halo", "spread"));
        gl.bind_uniform(0, uniform("params"));
        gl.bind_uniform(1, uniform("halo"));
        gl.bind_texture(2, photo->halo[0]);
        gl.bind_image(3, photo->halo[1]);
        gl.dispatch(groups(photo->halo_columns, 8), groups(photo->halo_rows, 8));
        glow = &photo->halo[1];
    } else if (glow_on) {
        // Reads the current picture but does not replace it: the map goes to the edit pass beside
        // the picture. The diffusion map below therefore starts from this same picture, without
        // the glow in it.
        if (auto e = r.map_routine("glow_threshold", *r.current, photo->glow_a, photo->glow_b, uniform("blur"),
                                   glow_radius(settings, frame));
            !e)
            return e;
        glow = &photo->glow_a;
    }

    const Texture* diffusion = &dummy_glow;
    if (diffusion_on) {
        auto& t = photo->diffusion;
        if (auto e = r.map_routine("diffusion_source", *r.current, t[0], t[1], uniform("diffusion blur"),
                                   diffusion_radius(settings, frame));
            !e)
            return e;
        diffusion = &t[0];
    }

    // Needs both tests: a curve texture from an earlier edit may still be held when this edit has
    // no table.
    const Texture* curves_bound = table && curves ? &curves : &dummy_curves;
    const Texture* early_bound = early_texture ? &early_texture : &lut;
    const Texture* far = &dummy_glow;
    const Texture* spot = &dummy_glow;
    // What the film densities and the edit pass both read.
    auto edit_inputs = [&](std::string_view entry) {
        // Leaves the picture, glow, diffusion, curve and early slots filled; 5, 6 and 10 to 13 are
        // for the caller to bind as its entry needs.
        gl.use(program("edit", entry));
        gl.bind_uniform(0, uniform("params"));
        gl.bind_uniform(1, uniform("frame"));
        gl.bind_uniform(2, uniform("film"));
        gl.bind_texture(3, *r.current);
        gl.bind_texture(4, *glow);
        gl.bind_texture(7, *diffusion);
        gl.bind_texture(8, *curves_bound);
        gl.bind_texture(9, *early_bound);
    };
    if (layer_kernels) {
        auto& t = photo->film_layers;
        edit_inputs("film_densities");
        gl.bind_image(12, t[0]);
        r.dispatch_picture();
        // Must run before the spot kernel. Both start from the densities in t[0], and the spot
        // kernel writes its result over them.
        if (auto e = r.kernel_routine(layer_kernels->far, uniform("layer spread", 0), t[0], t[2], t[1]); !e) return e;
        if (auto e = r.kernel_routine(layer_kernels->spot, uniform("layer spread", 1), t[0], t[2], t[0]); !e)
            return e;
        far = &t[1];
        spot = &t[0];
    }

    // Bound afresh even after "film_densities", since the kernel routine has since switched
    // programs and reused the low slots.
    edit_inputs("main");
    gl.bind_texture(5, lut_texture ? lut_texture : lut);
    gl.bind_image(6, photo->dst);
    // The print table, like the LUT, falls back to the default `lut` texture, so the slot is
    // filled even if no table was ever sent.
    gl.bind_texture(10, print_texture ? print_texture : lut);
    gl.bind_texture(11, *far);
    gl.bind_texture(13, *spot);
    r.dispatch_picture();

    if (masks && masks->print_a) {
        if (auto e = need(photo->masks_b, "masks", w, h, Format::rgba32f); !e) return e;
        // The masks write dst, so they read the print from this copy.
        gl.copy_texture(photo->dst, photo->masks_b);
        gl.use(program("masks", "print"));
        gl.bind_uniform(0, uniform("masks"));
        gl.bind_texture(1, photo->masks_b);
        gl.bind_texture(2, masks->print_a);
        gl.bind_texture(3, masks->print_b);
        gl.bind_image(4, photo->dst);
        r.dispatch_picture();
    }

    if (scan_plan && scans(*scan_plan))
        if (auto e = r.scan(*scan_plan); !e) return e;
    // Binding and dispatching report nothing as they go, so errors raised while recording are
    // collected once here and become the function's result.
    return gl.errors("recording the render");
}

}  // namespace orvan::gpu
