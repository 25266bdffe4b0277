/*
 * Keeps the edit history as one timeline split in three: the undo list, the kept state, and the
 * redo list stored backwards, so that both lists give and take their nearest state at the back.
 * Recording moves the kept state onto the undo list, and undo and redo shift states across the
 * kept one without changing their total. Jumping is built from these same moves, after recording
 * the caller's state. The comparison functions decide whether a settled state is a new step at
 * all.
 */
#include "history/history.h"

namespace orvan {

namespace {

// A null list and an empty one count as equal, so creating an empty list makes no step by itself.
template <class T>
bool lists_eq(const std::shared_ptr<const std::vector<T>>& a,
              const std::shared_ptr<const std::vector<T>>& b) {
    // The same shared list is equal without a look at its items, which spares the long comparison
    // when neither state changed it.
    if (a == b) return true;
    const bool a_empty = !a || a->empty(), b_empty = !b || b->empty();
    if (a_empty || b_empty) return a_empty && b_empty;
    // Null counts as empty above, so both pointers can be followed here.
    return *a == *b;
}

}  // namespace

bool masks_eq(const MaskList& a, const MaskList& b) { return lists_eq(a, b); }
bool spots_eq(const SpotList& a, const SpotList& b) { return lists_eq(a, b); }

bool history_steps_equal(const EditState& a, const EditState& b) {
    // Stock pointers are compared, not film data: two separately loaded copies of the same stock
    // differ.
    const auto look_stock_eq = [](const std::optional<NamedStock>& x,
                                  const std::optional<NamedStock>& y) {
        if (x.has_value() != y.has_value()) return false;
        return !x || (x->name == y->name && x->stock == y->stock);
    };
    const auto look_lut_eq = [](const std::optional<NamedLut>& x,
                                const std::optional<NamedLut>& y) {
        if (x.has_value() != y.has_value()) return false;
        return !x || x->lut == y->lut;  // by its data alone, not its name
    };
    return a.framing == b.framing && a.border == b.border &&
           a.camera_controls == b.camera_controls && a.mix == b.mix && a.stock == b.stock &&
           a.stock_name == b.stock_name && a.lut == b.lut && a.lut_name == b.lut_name &&
           a.look_name == b.look_name && look_stock_eq(a.look_stock, b.look_stock) &&
           look_lut_eq(a.look_lut, b.look_lut) && a.use_look_stock == b.use_look_stock &&
           a.use_look_lut == b.use_look_lut && a.look_b == b.look_b && a.settings == b.settings &&
           masks_eq(a.masks, b.masks) && spots_eq(a.spots, b.spots);
}

bool History::record(const EditState& state, bool settled) {
    if (!kept_) {
        kept_ = state;
        return false;
    }
    // An unsettled call leaves the redo list alone as well, so a drag in progress costs nothing
    // until it settles.
    if (!settled || history_steps_equal(*kept_, state)) return false;
    undo_.push_back(std::move(*kept_));
    while (undo_.size() > MAX_STEPS) undo_.pop_front();
    kept_ = state;
    // The redo states followed from the state just replaced, so they no longer continue this
    // timeline.
    redo_.clear();
    return true;
}

std::optional<EditState> History::undo() {
    if (undo_.empty() || !kept_) return std::nullopt;
    // The kept state has to be moved away before the next line overwrites it.
    redo_.push_back(std::move(*kept_));
    kept_ = std::move(undo_.back());
    undo_.pop_back();
    return kept_;
}

std::optional<EditState> History::redo() {
    if (redo_.empty() || !kept_) return std::nullopt;
    undo_.push_back(std::move(*kept_));
    kept_ = std::move(redo_.back());
    redo_.pop_back();
    return kept_;
}

// The recording comes first because it can add an undo step and empty the redo list, so the sizes
// are read only after it. With 1 undo and 1 redo state, a changed `state` gives 2 and 0; step 2 is
// then the current one and yields none. The bounds check ensures that both loops find enough
// states to move.
std::optional<EditState> History::jump_to(const EditState& state, std::size_t step) {
    record(state, true);
    const std::size_t u = undo_.size(), r = redo_.size();
    if (step == u || step > u + r) return std::nullopt;
    std::optional<EditState> taken;
    while (step < undo_.size()) taken = undo();
    while (undo_.size() < step) taken = redo();
    return taken;
}

// The pointers lead into the history's own containers, so use them before the next record, undo,
// redo or jump. The kept state's index equals `current_step()`.
std::vector<const EditState*> History::entries() const {
    std::vector<const EditState*> out;
    if (!kept_) return out;
    out.reserve(undo_.size() + 1 + redo_.size());
    for (const EditState& s : undo_) out.push_back(&s);
    out.push_back(&*kept_);
    for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) out.push_back(&*it);
    return out;
}

}  // namespace orvan
