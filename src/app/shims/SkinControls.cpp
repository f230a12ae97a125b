// The controls' state, kept alike over every toolkit; the toolkit's side only shows it.

#include "app/shims/SkinControls.h"

#include <algorithm>

namespace keydec {

void TbsSkinComboBox::Chosen() {
    const int index = ItemIndex();
    // Picking the item already selected ends here, so OnChange is raised only for another one.
    if (index == chosen_) return;
    chosen_ = index;
    if (OnChange) OnChange();
}

void TbsSkinGauge::SetMinValue(int v) {
    range_.SetMin(v);
    Redraw();
}

void TbsSkinGauge::SetMaxValue(int v) {
    range_.SetMax(v);
    Redraw();
}

void TbsSkinGauge::SetValue(int v) {
    range_.SetValue(v);
    Redraw();
}

void TbsSkinScrollBar::SetMin(int v) {
    min_ = v;
    max_ = std::max(max_, min_);
    SetPosition(position_);
    Redraw();
}

void TbsSkinScrollBar::SetMax(int v) {
    max_ = v;
    min_ = std::min(min_, max_);
    // Pulls the position into the new range: with 0..10 at 8, SetMax(5) moves it to 5 and raises
    // OnChange.
    SetPosition(position_);
    // SetPosition returns without drawing when the position still fits, yet the bar must show the
    // new range.
    Redraw();
}

void TbsSkinScrollBar::SetPosition(int v) {
    v = std::clamp(v, min_, max_);
    if (v == position_) return;
    // Stored before OnChange, so the handler reads the new position.
    position_ = v;
    Redraw();
    if (OnChange) OnChange();
}

void TbsSkinScrollBar::SetSmallChange(int v) {
    small_ = v;
    Redraw();
}

void TbsSkinScrollBar::SetLargeChange(int v) {
    large_ = v;
    Redraw();
}

}  // namespace keydec
