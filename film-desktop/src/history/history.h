#pragma once
// The open photo's edit as one undoable state, and the undo list. A state
// holds the settings and everything else a step can change (look B and the
// mix, framing, border, the chosen stock and LUT and the look's own, their
// names and switches, the shared mask and spot lists). Stocks and LUTs are
// shared, immutable data compared by identity; mask and spot lists by
// identity first, then by content. Floats compare by value: NaN never equals
// itself, +0 equals −0.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "edit/settings/params.h"
#include "film/stock.h"
#include "interchange/lut.h"

namespace orvan {

using StockRef = std::shared_ptr<const FilmStock>;  // null: the built-in stock
using LutRef = std::shared_ptr<const Lut3d>;
using MaskList = std::shared_ptr<const std::vector<Mask>>;
using SpotList = std::shared_ptr<const std::vector<Spot>>;

// A stock or LUT the loaded look brought with it, by its file name.
struct NamedStock {
    std::string name;
    StockRef stock;
};
struct NamedLut {
    std::string name;
    LutRef lut;
};
// The second look of an A/B mix.
struct LookB {
    std::string name;
    EditParams settings;
    bool operator==(const LookB&) const = default;
};

struct EditState {
    std::string lut_label;  // the chosen LUT as the inspector shows it; never compared
    Framing framing;
    Border border;
    EditParams settings;
    CameraControls camera_controls;
    std::optional<LookB> look_b;
    float mix = 0;
    StockRef stock;
    std::optional<std::string> stock_name;
    LutRef lut;
    std::optional<std::string> lut_name;
    std::string look_name;
    std::optional<NamedStock> look_stock;
    std::optional<NamedLut> look_lut;
    bool use_look_stock = true;
    bool use_look_lut = true;
    MaskList masks;
    SpotList spots;
};

// Equal lists: the same shared list, or both absent or empty, or equal item
// by item.
bool masks_eq(const MaskList& a, const MaskList& b);
bool spots_eq(const SpotList& a, const SpotList& b);

// Field by field, cheap fields first and the settings and lists last,
// stopping at the first difference. The LUT label is not compared.
bool history_steps_equal(const EditState& a, const EditState& b);

// The undo list (at most 200 states), the redo list and the state kept as
// the present.
class History {
  public:
    static constexpr std::size_t MAX_STEPS = 200;

    // The first call only keeps the state; then nothing happens unless
    // settled and the state differs from the kept one, when the kept state
    // goes onto the undo list (the oldest dropped beyond 200), the new one
    // is kept and the redo list is emptied. True when a step was pushed.
    bool record(const EditState& state, bool settled);

    // The state to go back to, the kept one moving to the redo list; none
    // when there is nothing to undo. `redo` is the mirror.
    std::optional<EditState> undo();
    std::optional<EditState> redo();

    // The state of step `step` (numbered from 0, oldest first): `state` is
    // recorded as settled first, so unsaved changes become a step; then
    // undone or redone one step at a time up to it. None for the current
    // step or a step past the last.
    std::optional<EditState> jump_to(const EditState& state, std::size_t step);

    // Every state in order: the undo list oldest first, the kept state, then
    // the redo list from its next redo on. Empty before the first record.
    std::vector<const EditState*> entries() const;
    // The step the user is on: the length of the undo list.
    std::size_t current_step() const { return undo_.size(); }

    const std::optional<EditState>& kept() const { return kept_; }
    std::size_t undo_count() const { return undo_.size(); }
    std::size_t redo_count() const { return redo_.size(); }
    const std::deque<EditState>& undo_steps() const { return undo_; }
    const std::vector<EditState>& redo_steps() const { return redo_; }

  private:
    std::deque<EditState> undo_;
    std::vector<EditState> redo_;
    std::optional<EditState> kept_;
};

}  // namespace orvan
