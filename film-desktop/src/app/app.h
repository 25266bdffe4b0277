#pragma once
// The one application object. The window's event loop owns it from start-up
// until the window closes; everything in it lives on the GUI thread and no
// lock guards it. Workers get copies or shared read-only handles and report
// over channels that the per-frame update drains without waiting.
//
// Layout of the frame (`update`, update.cpp): the drains, the first frame's
// theme, live view, the update check, the dialogs, then the roll page or the
// develop page (or the phone layout), whose common tail records the undo
// step, autosaves, keeps the render thread supplied and draws the photo
// view. Each panel of a page is a function of its own module given the App;
// the page code only places it (see the panel hooks below).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/auto_adjust.h"
#include "app/develop/pages.h"
#include "app/develop/state.h"
#include "app/dropped.h"
#include "app/film_picker/state.h"
#include "app/full_size.h"
#include "app/library/entries.h"
#include "app/looks.h"
#include "app/phone.h"
#include "app/render_thread.h"
#include "app/roll_page/roll_jobs.h"
#include "app/strips.h"
#include "app/zoom.h"
#include "controls.h"
#include "edit/analysis/histogram.h"
#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "edit/settings/look.h"
#include "edit/settings/params.h"
#include "history/history.h"
#include "lens/correction.h"
#include "linear_image.h"
#include "matcher/panel.h"
#include "merge/hdr.h"
#include "merge/panorama/stitch.h"
#include "persist/photo_edit.h"
#include "persist/rolls.h"
#include "persist/session.h"
#include "persist/slots.h"
#include "picker/library.h"
#include "platform/channel.h"
#include "platform/frame.h"
#include "platform/services.h"
#include "platform/textures.h"
#include "platform/workers.h"
#include "sliders/spec.h"
#include "slots/snapshot_menu.h"
#include "strip/cells.h"
#include "update/checker.h"

namespace orvan {

namespace exporting {
struct BatchRequest;
}
namespace view {
struct ImageResponse;
}
namespace strip {
struct Pick;
}

// The photo loader's one message.
struct PhotoLoaded {
    struct Loaded {
        LinearImage preview;                  // long side at most 2048
        std::array<std::uint32_t, 2> size{};  // as decoded, before the shrink
        std::string lens_status;
        std::optional<LensCorrection> lens;
    };
    std::variant<std::string, Loaded> result;  // the LoadError text, or the photo
};

enum class Page : std::uint8_t { Develop = 0, Roll = 1 };
enum class MergeKind : std::uint8_t { hdr = 0, panorama = 1 };
enum class ExportScope : std::uint8_t { this_photo = 0, several = 1, bag = 2 };
// What a save dialog asks a place for.
enum class SavePurpose : std::uint8_t { export_photo = 0, preset = 1, lut = 2 };
// What an open dialog is for.
enum class OpenPurpose : std::uint8_t { photo = 0, preset = 1, lut = 2, look_b = 3, reference = 4 };
// Which frames of the open roll the roll page shows.
enum class FrameFilter : std::uint8_t {
    all_but_left_out = 0,
    in_the_bag = 1,
    three_stars_and_up = 2,
    left_out = 3
};

// What a strip or contact sheet shows instead of the preview.
enum class StripKind : std::uint8_t {
    camera_dial = 0,
    stocks = 1,
    presets = 2,
    setting = 3,
    nine_ways = 4
};
struct ToolId {
    StripKind kind = StripKind::camera_dial;
    std::uint8_t sub = 0;    // the dial of a camera-dial strip
    std::uint32_t slot = 0;  // the settings slot of a setting strip
    bool operator==(const ToolId&) const = default;
};

// One variant of a strip or sheet.
using StripCell = strip::StripCell;

// The roll page's state.
struct RollState {
    struct Listed {
        std::filesystem::path folder;
        std::size_t frames = 0;
        std::size_t bagged = 0;
    };
    Page page = Page::Develop;
    std::vector<Listed> listed_rolls;
    std::vector<Roll> rolls;
    bool bag_view = false;
    std::optional<std::filesystem::path> current_frame;
    std::vector<std::filesystem::path> selection;
    bool scroll_to_current = false;
    // The frames' saved edits as read (none: no edit file, or one that does
    // not read), until the caches are cleared.
    std::map<std::filesystem::path, std::optional<PhotoEdit>> frame_edits;
    // The frames' textures: each rendered in its saved look ("roll {}").
    std::map<std::filesystem::path, platform::TextureHandle> frame_previews;
    std::vector<std::pair<std::filesystem::path, std::optional<PhotoEdit>>> roll_undo;
    FrameFilter filter = FrameFilter::all_but_left_out;
    // The background jobs (roll_page/roll_jobs.h) and what they made, kept
    // for the whole run: thumbnails, the frames whose thumbnail failed, and
    // the full decodes of RAW frames (none: tried and failed).
    roll_jobs::Workers workers = roll_jobs::threads();
    std::optional<roll_jobs::Loader> loader;
    std::map<std::filesystem::path, LinearImage> thumbnails;
    std::set<std::filesystem::path> failed_thumbnails;
    std::optional<roll_jobs::PreviewWorker> preview_worker;
    std::map<std::filesystem::path, std::optional<LinearImage>> previews;

    RollState() = default;
    RollState(const RollState&) = delete;
    RollState& operator=(const RollState&) = delete;
    // Cancels the loader and waits for the jobs under way.
    ~RollState();
};

// A drag on the mask canvas: what the press grabbed, where (a photo
// point) and the shape's geometry at that moment.
struct MaskDrag {
    enum class Kind : std::uint8_t {
        none,
        new_shape,
        linear_from,
        linear_to,
        move,
        radius,
        painting
    };
    Kind kind = Kind::none;
    Point start;
    Point from, to;           // linear: both ends; radial: `from` is the centre
    std::uint8_t handle = 0;  // radius: 0 the first axis, 1 the second
};

// The mask canvas's tool state (reset when a photo is taken in).
struct MaskCanvas {
    std::optional<std::size_t> selected;
    // Set by `App::add_mask`: the next press on the photo draws the new
    // linear or radial shape from scratch.
    bool new_mask_pending = false;
    MaskDrag drag;
    // The brush given to each new stroke.
    float brush_size = 0.05f;
    float feather = 0.5f;
    float flow = 1.0f;
    bool erase = false;
    bool overlay_shown = true;
    // The last coverage picture ("mask overlay") with what it was made for.
    struct Overlay {
        Mask mask;
        Framing framing;
        std::array<std::uint32_t, 2> size{};
        platform::TextureHandle texture;
    };
    std::optional<Overlay> overlay;
};

// A drag on the spot canvas: the press's photo point and the spot's centre
// and source at that moment.
struct SpotDrag {
    enum class Kind : std::uint8_t { none, move_spot, move_source };
    Kind kind = Kind::none;
    Point start, at, from;
};

// The spot canvas's tool state (reset when a photo is taken in).
struct SpotTool {
    std::optional<std::size_t> selected;
    SpotDrag drag;
    // The next spot added.
    float radius = 0.015f;
    float feather = 0.4f;
    float opacity = 1.0f;
    Spot::Kind kind = Spot::Kind::Heal;
    // "Visualize spots": the photo's fine detail in black and white, and
    // how faint a speck it shows.
    bool spot_view = false;
    float spot_view_threshold = 0.5f;
    struct View {
        std::array<std::uint32_t, 2> size{};
        SpotList spots;
        float faintness = 0;
        Framing framing;
        platform::TextureHandle texture;
    };
    std::optional<View> view;
};

// The 100 % view: what it shows and the render it waits for (zoom.h).
// `anchor` is the view's centre as fractions of the photo's width and height.
struct ZoomState {
    bool shown = false;
    std::array<float, 2> anchor{0.5f, 0.5f};
    platform::TextureHandle texture;
    // The pending full-size render; at most one runs.
    std::optional<channel::Receiver<zoom::ZoomResult>> pending;
    // The edit and clipping flag the last render was started for.
    std::optional<EditState> rendered_for;
    bool rendered_clipping = false;
};
// The photo as decoded at full size by the last zoom, kept for the next
// zoom of the same photo (it outlives the view; a newly opened photo
// clears it).
struct DecodedPhoto {
    std::filesystem::path path;
    std::shared_ptr<const LinearImage> image;
};

// The crop overlay: the shape the box keeps (0 free .. 7, as the crop
// section chooses it) and the drag under way (`handle` 255: none).
struct CropTool {
    std::uint8_t shape = 0;
    bool upright = false;
    std::uint8_t handle = 255;
    CropRect start;
    std::array<float, 2> press{};
};

// The strips and contact sheets (the test-strip feature's fields).
struct StripState {
    std::optional<std::size_t> held_cell;
    std::optional<std::size_t> page_start;
    std::vector<StripCell> cells;
    std::optional<ToolId> built_for;
    std::map<std::size_t, platform::TextureHandle> held_bands;  // by cell
    platform::TextureHandle shown_band;  // this frame's held band, shown instead
    std::array<float, 4> area{};         // x, y, width, height of the strip on screen
    std::optional<ToolId> last_touched;
    std::int32_t first_rating = -3;
    std::optional<sliders::SliderSpec> setting_spec;
    std::vector<looks::SheetEntry> sheet_entries;
    std::optional<StripKind> sheet_kind;  // what the entries were built for
    // The cells' renders under way, each answering as it is done (dropping
    // the receiver stops those not begun), the sheet's picture they are
    // painted into, and each cell's own picture once it came (null before).
    std::optional<channel::Receiver<strips::CellPicture>> renders;
    strips::SheetLayout layout;
    platform::Picture sheet;
    std::vector<std::shared_ptr<const platform::Picture>> cell_pictures;
};

// The settings clipboard: which parts, and the edit they came from as it
// was when copied.
struct CopiedSettings {
    develop::SectionFlags parts{};
    EditState state;
    std::optional<std::filesystem::path> from;
    PhotoEdit edit;
};

// The phone library page's state (picker/library.h).
using PhoneLibrary = picker::PhoneLibrary;

struct BatchStep {
    std::size_t index = 0, total = 0;
    std::string name;
};
struct BatchFinished {
    std::size_t count = 0;
    std::filesystem::path folder;
    bool stopped = false;
    std::vector<std::string> failures;
};
struct BatchProgress {
    using Step = BatchStep;
    using Finished = BatchFinished;
    std::variant<Step, Finished> message;
};

struct MergeMessage {
    struct Progress {
        std::string text;
    };
    struct Saved {
        std::filesystem::path path;
    };
    struct Failed {
        std::string text;
    };
    std::variant<Progress, Saved, Failed> message;
};

class App final {
  public:
    using Clock = std::chrono::steady_clock;

    // Builds the application, restoring the last session; never fails.
    // `engine` chooses the render thread's roads (the tests give fakes).
    App(std::optional<PhoneStart> phone, platform::Services services,
        render::Engine engine = render::default_engine());
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // Asks every worker under way to stop where it can (merges at their
    // next check, photo loaders before they decode, the roll page's
    // thumbnail jobs before their next frame, a batch before its next
    // photo), then waits for all: an export under way, alone or the photo a
    // batch is on, is finished and written, since the person asked for it.
    ~App();

    // The per-frame update (update.cpp).
    void update(platform::Frame& frame);
    // The window is closing.
    void on_exit();

    // ---- Open photo ----
    std::optional<std::filesystem::path> photo;
    std::string lens_status;
    std::optional<LensCorrection> lens;
    std::array<std::uint32_t, 2> photo_size{};
    std::optional<LinearImage> preview;
    std::uint64_t generation = 0;
    std::optional<LinearImage> framed_image;
    Framing framing;
    Border border;
    MaskList masks = std::make_shared<const std::vector<Mask>>();
    SpotList spots = std::make_shared<const std::vector<Spot>>();
    struct PendingOpen {
        std::filesystem::path path;
        channel::Receiver<PhotoLoaded> receiver;
    };
    std::optional<PendingOpen> pending_open;
    // The files of the newest drop while they are looked at (dropped.cpp);
    // absent when none is.
    struct PendingDrop {
        std::vector<std::filesystem::path> paths;
        bool shift = false;  // held at the drop
        channel::Receiver<std::vector<drops::Examined>> receiver;
    };
    std::optional<PendingDrop> pending_drop;
    // What a dropped folder said, until a roll is opened.
    std::string folder_notice;

    // ---- Look and settings ----
    EditParams settings;
    std::optional<LookB> look_b;
    float mix = 0;
    CameraControls camera_controls;
    std::optional<std::string> stock_name;
    StockRef stock;
    std::optional<std::string> lut_name;
    LutRef lut;
    std::string lut_label;  // the chosen LUT as the inspector shows it, "{} ({}³)"
    std::optional<NamedStock> look_stock;
    std::optional<NamedLut> look_lut;
    bool use_look_stock = true;
    bool use_look_lut = true;
    std::string look_name;
    std::optional<EditState> look_before;
    std::vector<std::string> favourites;
    std::vector<std::string> look_errors;      // the applied look's files that did not load
    std::optional<std::string> copied_recipe;  // the code "Copy recipe" copied last

    // ---- Edit bookkeeping ----
    std::optional<PhotoEdit> saved_edit;
    std::optional<EditState> parked_edit;
    History history;
    std::map<std::filesystem::path, History> histories;
    std::set<std::filesystem::path> edited_photos;
    std::map<std::filesystem::path, PhotoEdit> pending_frame_edits;
    std::optional<CopiedSettings> copied;
    std::optional<Session> last_session;
    std::optional<Clock::time_point> last_autosave;
    // The time the autosave reads; the tests drive it by hand.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    bool needs_render = false;
    bool hold_latch = false;

    // ---- Inspector and layout ----
    develop::InspectorPage inspector_page = develop::InspectorPage::LIGHT;
    bool strip_grid = false;
    bool split = false;
    float split_at = 0.5f;
    bool show_clipping = false;
    bool camera_folded = false;
    bool inspector_folded = false;
    bool simple = false;
    develop::SectionFlags open_sections = default_open_sections();
    // The open sections some of which lay inside the inspector's scroll view
    // this frame (set by the section stack as it draws, cleared before it);
    // read through section_in_sight.
    develop::SectionFlags sections_in_sight{};
    std::optional<ToolId> active_tool;
    bool strip_shown = false;
    // CROP asked for the Frame section to be scrolled into view; and the
    // inspector has asked Dear ImGui for that scroll, which the next frame
    // applies.
    bool scroll_to_frame = false;
    bool scrolling_to_frame = false;
    bool strip_view = false;  // the STRIP view mode: the setting strip follows the focused row
    // The desktop inspector's: the look's own values, the nine-ways axes,
    // the row strip's photo copy and inputs, the film picker.
    std::optional<develop::LookBaseline> look_baseline;
    develop::NineWaysAxes nine_ways_axes{};
    std::optional<develop::StripThumb> strip_thumb;
    std::optional<develop::RowStripKey> row_strip_key;
    film_picker::StockPickerState stock_picker;

    // ---- Roll page ----
    RollState roll_state;
    // The frame page's "Find a look" field, for the run of the program.
    std::string roll_look_search;

    // ---- Look library (library/panel.h) ----
    // The entries of the preset files that read, rebuilt when the list of
    // files they came from differs.
    std::vector<library::LibraryEntry> library_entries;
    std::vector<std::filesystem::path> library_entries_source;
    std::string library_search;
    std::optional<std::string> library_category;  // none: "All"
    // The looks' thumbnails, rendered from the open photo shrunk to fit 128
    // pixels; the key says what that small copy was made from.
    library::LookThumbs look_thumbs;
    std::optional<LinearImage> look_thumb_source;
    struct LookThumbKey {
        std::optional<std::filesystem::path> photo;
        Framing framing;
        std::uint32_t width = 0, height = 0;
        bool operator==(const LookThumbKey&) const = default;
    };
    std::optional<LookThumbKey> look_thumb_key;

    // ---- Workers, channels and texts ----
    std::optional<render::RenderHandle> render;
    // Opens the GPU of one full-size render; empty where the render thread
    // chose the CPU road.
    full_size::OpenGpu full_size_gpu;
    std::string backend_label;
    std::string status;
    channel::Sender<render::PreviewFrame> preview_sender;
    channel::Receiver<render::PreviewFrame> preview_receiver;
    std::optional<channel::Receiver<std::string>> export_receiver;
    struct PendingBatch {
        channel::Receiver<BatchProgress> receiver;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    std::optional<PendingBatch> batch;
    struct PendingMerge {
        channel::Receiver<MergeMessage> receiver;
        std::shared_ptr<std::atomic<bool>> stop;
        MergeKind kind = MergeKind::hdr;
    };
    std::optional<PendingMerge> merge;
    update::UpdateChecker update_state;
    // The photo loaders, zoom renders, exports and merges under way, and
    // the flag that tells batches, heard or not, to start no further photo
    // (set when the App goes).
    platform::Workers workers;
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);

    // ---- Lists ----
    std::vector<std::filesystem::path> stocks;
    std::vector<std::filesystem::path> presets;
    std::vector<std::filesystem::path> recent;
    Slots slots;
    // The snapshot menu's name field, kept past the menu's closing.
    std::optional<slots::NameBuffer> snapshot_name;

    // ---- Kept between runs ----
    bool no_update_checks = false;
    std::uint64_t last_update_check = 0;
    bool keep_location = false;
    ExportSettings export_settings;
    std::uint8_t theme = 0;

    // ---- Start-up and dialogs ----
    std::optional<PhoneStart> phone;
    bool fonts_ready = false;
    bool live_view = false;
    bool snap_asked = false;
    // Live view's pace: when the last camera frame was taken, and whether
    // its render has still to come back. A new frame is taken once the last
    // one's render is back (or given up on) and the display has shown a
    // frame since, so one render at most is queued.
    std::optional<Clock::time_point> live_frame_at;
    bool live_render_pending = false;
    // How long after `now` the next camera frame is due (zero: it is), at
    // the camera's pace and no faster than the display shows frames.
    Clock::duration live_frame_wait(Clock::time_point now,
                                    std::chrono::milliseconds shown_every) const;
    // The photo view's area in pixels as last drawn: a camera frame is
    // rendered no larger than it is shown there.
    std::array<float, 2> view_pixels{};
    // The framing the render source takes: none in live view (the camera's
    // picture is not the last photo's), else the photo's.
    Framing source_framing() const;
    // The lens correction sent with the render source: for `crop`, or none
    // in live view.
    LensCorrection source_lens(const CropRect& crop) const;
    std::optional<ExportScope> export_scope;
    // The folder the last export of this run went to (a single export's or
    // a batch's); exports are offered there, or in the open photo's folder
    // before the first (dialogs/export_dialog.cpp).
    std::optional<std::filesystem::path> last_export_folder;
    std::optional<std::filesystem::path> export_start_folder() const;
    bool copy_dialog_open = false;
    develop::SectionFlags copy_ticks{};
    std::optional<PhoneLibrary> phone_library;

    // ---- Per-feature state ----
    MaskCanvas active_mask;
    SpotTool spot_tool_active;
    ZoomState zoom;
    std::optional<DecodedPhoto> decoded_photo;
    CropTool crop_tool;
    StripState strip;
    bool grey_picker = false;
    std::uint8_t mixer_band = 0;  // the Colour section's colour-mixer band, 0..7
    bool show_reference = false;
    struct MergeDialog {
        MergeKind kind = MergeKind::hdr;
        std::vector<std::filesystem::path> frames;
    };
    std::optional<MergeDialog> merge_dialog;
    // The merge dialog's options, for the run of the program (not saved).
    panorama::PanoramaOptions panorama_options;
    hdr::HdrOptions hdr_options;
    bool remove_frames_dialog = false;
    // Frames still to draw at once after a dialog opened or closed.
    std::uint8_t dialog_frames_owed = 0;
    std::map<std::filesystem::path, platform::TextureHandle> recent_thumbnails;
    // Render requests: the photo texture on screen, its histogram, the key
    // of the last render source sent, and the mask raster with its key.
    platform::TextureHandle photo_texture;
    // A new photo's own picture, unrendered, on screen until its first
    // preview arrives, so an open never shows an empty view.
    platform::TextureHandle placeholder_texture;
    // Before and after: the unedited photo as a texture ("original"), the
    // photo texture it was made beside (a new preview makes it again), and
    // the divider's drag.
    platform::TextureHandle original_texture;
    platform::TextureHandle original_for;
    bool dragging_divider = false;
    std::optional<Histogram> histogram;
    struct ImageKey {
        CropRect crop;
        float straighten = 0;
        std::uint8_t quarter_turns = 0;
        bool mirrored = false;
        bool whole_frame = false;
        std::uint64_t generation = 0;
        bool operator==(const ImageKey&) const = default;
    };
    std::optional<ImageKey> sent_image_key;
    render::LocalsRef mask_raster;
    struct RasterKey {
        Framing framing;
        MaskList masks;
        SpotList spots;
        bool whole_frame = false;
        std::array<std::uint32_t, 2> size{};
        bool operator==(const RasterKey&) const = default;
    };
    std::optional<RasterKey> raster_key;
    // The last save failure reported, so a failing disk is told once.
    std::string save_failure;

    // The window's services (wake-ups, textures, clipboard, dialogs).
    platform::Services services;
    // Auto's search while it runs (auto_adjust.cpp); after the services, so
    // its thread is joined before they go.
    std::optional<AutoJob> auto_job;
    // The look-match panel; its reference loader and match threads are
    // waited for when it goes, before the services.
    matcher::Matcher matcher;

    // ---- Operations ----
    static develop::SectionFlags default_open_sections();

    // Opening a photo (open_photo.cpp).
    void open_photo(const std::filesystem::path& path);
    void take_opened_photo(std::filesystem::path path, PhotoLoaded::Loaded loaded);

    // Render requests (render_requests.cpp).
    void request_renders();
    bool whole_frame() const;
    render::RenderSettings effective_settings() const;
    LensCorrection lens_params(const CropRect& crop) const;
    std::optional<LinearImage> render_now(const render::RenderSettings& s);
    void render_thread_lost();
    void show_preview(platform::Picture picture, std::optional<Histogram> histogram);
    // What the photo view shows of the open photo: the last preview (at the
    // framing it was made for until the new one arrives), else the
    // placeholder; none before anything was shown.
    const platform::TextureHandle& shown_photo() const;
    float film_speed() const;

    // Edit states (records.cpp).
    EditState edit_state() const;
    void restore_edit_state(const EditState& state);
    // Gives a parked edit back; false when none was parked.
    bool put_back_parked();
    void apply_look(const looks::LoadedLook& loaded, std::string name);
    bool apply_look_text(std::string_view text, std::string name);
    void undo();
    void redo();

    // Snapshots (snapshots.cpp): the current look into slot 0..7, a version
    // of a slot applied.
    void save_snapshot(std::uint8_t slot);
    void recall_snapshot(std::uint8_t slot, std::size_t version);

    // Recipe codes (recipes.cpp).
    std::optional<std::string> recipe_code();
    void apply_recipe(std::string_view code, std::string label);
    // A recipe code found in the text, or the text as a look; false when
    // it is neither.
    bool paste_look_text(std::string_view text);

    // Looks and files taken in (dropped.cpp): a stock file as the chosen
    // stock (none: the built-in; false when it does not load), a .cube or
    // .xmp as the chosen LUT, a preset file as the look, a Lightroom preset
    // imported as a preset and applied.
    bool use_stock(const std::optional<std::filesystem::path>& path);
    void load_lut(const std::filesystem::path& path);
    void load_preset(const std::filesystem::path& path);
    void import_xmp(const std::filesystem::path& path);

    // The look menu's operations (look_menu.cpp): the recipe of the look on
    // screen onto the clipboard, the look saved as a preset or baked into a
    // .cube, every setting back to neutral.
    void copy_recipe();
    void save_preset();
    void save_as_lut();
    void reset_all();

    // The photo view (photo_view.cpp).
    void toggle_zoom(float fx, float fy);
    // The section is open and some of it lay in the inspector's sight when
    // it was last drawn. A section's tool on the photo (and its keys) works
    // only then: an open section scrolled out of sight, or kept open from
    // the last session, takes no clicks.
    bool section_in_sight(develop::Section s) const;
    // The chosen mask, while the mask canvas is drawn on the photo (desktop,
    // Masks section in sight, no view mode, the crop overlay not showing).
    std::optional<std::size_t> active_mask_index() const;
    // The spot canvas is drawn on the photo (desktop, spot section in sight,
    // no view mode, a preview, the crop view closed).
    bool spot_canvas_showing() const;
    // Appends a new mask of the shape (on, not inverted, settings 0) and
    // chooses it for the canvas (masking/canvas.cpp).
    void add_mask(Shape shape);
    // The crop view is the Frame section open (on the desktop).
    bool crop_view() const;
    // Opens or closes the Frame section; opened, it is scrolled into view.
    void set_crop_view(bool open);
    bool crop_overlay_showing() const;
    bool zoom_allowed() const;
    // The tools on the photo (photo_tools.cpp), drawn in the photo's
    // rectangle `rect` (left, top, right, bottom) with what it sensed.
    void crop_overlay(const view::ImageResponse& response, std::array<float, 4> rect);
    void white_balance_picker(const view::ImageResponse& response, std::array<float, 4> rect);

    // Records (records.cpp).
    Look current_look() const;
    PhotoEdit photo_edit() const;
    // The open photo takes `edit` in: its framing, border, masks, spots and
    // look. Render jobs holding the old lists keep them.
    void take_photo_edit(const PhotoEdit& edit);
    Session session_record() const;
    void save_photo_edit_if_changed();
    // A photo's edit written (or its file deleted) with the roll caches
    // that hold it; the open photo takes the stored edit (or the defaults)
    // in, so the autosave does not write its older edit over it.
    // Either supersedes an edit the roll page still holds for the photo.
    void store_photo_edit(const std::filesystem::path& path, PhotoEdit edit);
    void remove_photo_edit(const std::filesystem::path& path);
    // An edit the roll page gives a frame: shown at once (the caches, and
    // the open photo when it is that frame) and held in
    // `pending_frame_edits` until `write_frame_edits` has written it. The
    // open photo's edit that the autosave could not write is held there too.
    void keep_frame_edit(const std::filesystem::path& path, PhotoEdit edit);
    // The roll page's per-frame step: every held edit written; one that
    // cannot be written is reported and held for the next try.
    void write_frame_edits();
    void record_and_autosave(platform::Frame& frame);
    void look_before_keys(const platform::Frame& frame);
    void sync_edit_cache();
    // The 100 % view (zoom.cpp): takes a finished render, starts one for a
    // changed edit when `wanted` (a settled frame).
    void zoom_full_size(bool wanted);

    // Status line (status.cpp).
    void status_bar();

    // The export and copy-settings dialogs, run by the frame while open
    // (dialogs/), and what confirming the export starts.
    void export_dialog(platform::Frame& frame);
    void copy_dialog(platform::Frame& frame);
    // The roll page's dialog that forgets the shown roll's left-out frames.
    void remove_frames_flow(platform::Frame& frame);
    void export_this_photo();
    void export_several_photos();
    void export_the_bag();
    // Starts a batch export on a thread of its own; an older batch's
    // messages are no longer heard (export/batch.cpp).
    void start_batch_export(exporting::BatchRequest request);
    // Where to write a file of the purpose, proposed under `name`; none when
    // cancelled (dialogs/save_dialog.cpp).
    std::optional<std::filesystem::path> save_dialog(SavePurpose purpose, std::string_view name);
    // Keyboard shortcuts (shortcuts.cpp), each group as the frame tests it.
    void view_keys(platform::Frame& frame);       // W, Z, Escape, Ctrl+O, Ctrl+U, undo, redo
    void clipboard_keys(platform::Frame& frame);  // the settings clipboard, pasted looks
    void tool_keys(platform::Frame& frame);       // masks, spots, strips, Tab, snapshots, Space
    void row_keys(platform::Frame& frame);
    void roll_keys(platform::Frame& frame);
    void escape_rule();
    void fold_side_panels();
    void roll_undo();

    // Strips and sheets (strips.cpp): the cells of the strip or sheet shown,
    // their renders started on the render thread (or a worker of their own
    // without one) and painted in as each arrives; the frame never waits.
    void render_strip();
    void start_cell_renders();
    void drain_cell_renders();
    void drop_cell_renders();
    platform::TextureHandle held_band();
    void strip_keys(platform::Frame& frame);

    // Moving between photos and rolls (page_switch.cpp).
    void back_to_roll();
    void choose_roll_folder();
    void open_roll(const std::filesystem::path& folder);
    void show_bag();
    void forget_photo(const std::filesystem::path& photo);
    // Drops a photo's undo steps (the open photo's too): a photo Orvan
    // forgot starts a history of its own when it is opened again.
    void forget_history(const std::filesystem::path& photo);
    void develop_frame(const std::filesystem::path& frame);
    // The thumbnail of a recent photo from its file in the settings folder,
    // read once a run (none when it does not read).
    platform::TextureHandle recent_thumb(const std::filesystem::path& photo);

    // The roll state (roll_state.cpp).
    std::vector<std::filesystem::path> listed_frames() const;
    Mark frame_mark(const std::filesystem::path& frame) const;
    void mark_selected(Keep keep);
    void unmark_selected();
    void rate_selected(std::uint8_t stars);
    void reload_rolls();
    void recount_bag();
    void clear_roll_caches();
    // The chosen frames get no stars when `clear`, else `stars`.
    void mark_selected_as(bool clear, std::uint8_t stars);
    // The frame list after marks, the filter or the rolls changed: chosen
    // frames no longer shown leave the choice; a current frame no longer
    // shown gives way to the one at `previous_index` (or the last).
    void rebuild_frame_list(std::size_t previous_index);
    // Where the current frame is among those shown (0: none, or hidden).
    std::size_t selection_index() const;
    // The frame's saved edit, read once until the caches are cleared.
    std::optional<PhotoEdit> frame_edit(const std::filesystem::path& frame);
    // The frame's texture in its saved look, or none yet.
    platform::TextureHandle frame_thumb(const std::filesystem::path& frame) const;

    // The roll page's jobs (roll_page/thumbnail_jobs.cpp, frame_looks.cpp),
    // serviced in this order each frame the page shows.
    void drain_thumbnails();
    void service_preview_worker();
    // At most four frame textures a call; true when one was made.
    bool roll_look_preview();
    // A RAW frame in the bag or with a saved edit, not yet fully decoded.
    bool needs_big_preview(const std::filesystem::path& frame);
    // A frame with a thumbnail and no texture.
    bool needs_look_preview(const std::filesystem::path& frame) const;

    // Merging (merging/): the dialog each frame while it is open, and the
    // merge thread's messages.
    void merge_dialog_frame(platform::Frame& frame);
    void drain_merge(platform::Frame& frame);

    // Entry points of the panels and workers the bars, menus and keys call
    // (entry_points.cpp); those whose panel is not there yet do nothing.
    void open_dialog(OpenPurpose purpose);
    void open_picked(OpenPurpose purpose, const std::filesystem::path& path);
    void auto_adjust();
    bool auto_running() const;
    // Takes Auto's answer into the settings once it came.
    void drain_auto();
    // The settings clipboard (clipboard.cpp): the parts copied last, the
    // ticked parts of the photo open before, and a pasted edit made the
    // open photo's.
    void paste_settings();
    void paste_from_previous();
    void apply_pasted_parts(const PhotoEdit& edit);
    void start_merge(MergeKind kind);
    void start_thumbnail_loader();

    // The inspector's operations (app/develop, app/film_picker, camera_back).
    // After a change of a camera-back control (or a stock or look choice):
    // remembers what was touched last; a strip held open by T moves to it.
    void touch_strip_subject(const ToolId& subject);
    // The look's own stock while it brings one and may, else the chosen
    // stock; null for the built-in stock.
    StockRef stock_in_use() const;
    // The option row under a strip or sheet; true when its layout changed.
    bool view_mode_hints();
    // Picks, stars and presets (picks.cpp).
    void apply_pick(const strip::Pick& pick);
    void toggle_favourite(const std::string& id);

    // Text input focus and pointer state of the frame.
    bool typing() const;
    bool settled() const;

  private:
    template <class NewMark>
    void change_marks(NewMark new_mark);
    void restore_session(const Session& s);
    void develop_page(platform::Frame& frame);
    void roll_page(platform::Frame& frame);
    void common_tail(platform::Frame& frame);
    void drain_workers(platform::Frame& frame);
    void open_dropped(platform::Frame& frame);
    void look_at_dropped(std::vector<std::filesystem::path> paths, bool shift);
    void take_dropped_file(const std::filesystem::path& path, const std::string& file,
                           drops::DropDecision decision);
    void photo_view();
    void drop_overlay(const platform::Frame& frame);
    void report_save(const settings::Saved& saved, std::string_view what);
};

// Write access to a shared mask or spot list: the list is copied and the
// pointer moved to the copy, so renders and history steps that hold the old
// list never see a change (masking/canvas.cpp).
std::vector<Mask>& make_mut_masks(MaskList& list);
std::vector<Spot>& make_mut_spots(SpotList& list);

// How many photo loaders have begun decoding in this process: a loader
// whose open was replaced while it waited for its turn never does.
std::size_t loader_decodes();

// The file name of a path as lossy text, or the whole path when it has none.
std::string file_name_text(const std::filesystem::path& path);

// The photo extensions (rolls, the open dialog's filter, drops).
std::span<const std::string_view> photo_extensions();

// A look's source as a short id ("preset:{}", "stock:{}", "stock:builtin").
struct LookSource {
    enum class Kind : std::uint8_t { preset, stock };
    Kind kind = Kind::stock;
    std::optional<std::filesystem::path> path;
};
std::string look_source_id(const LookSource& source);

// The recent photos whose edit file exists.
std::set<std::filesystem::path> mark_edited_paths(std::span<const std::filesystem::path> recent);

// The session's export settings with the clamps of a restore.
ExportSettings clamped_export(ExportSettings e);

// The main menu's theme list: the three themes as selectable entries; a
// change applies the theme and writes theme.txt.
void theme_choices(App& app);

// The backend indicator: the label cut before its first ':' or space.
std::string backend_indicator(std::string_view label);

}  // namespace orvan
