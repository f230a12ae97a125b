/*
 * Passes a control's bounds, state and hint on to the Qt widget behind it, and deletes that widget
 * with the control. Apart from the destructor, the methods need a widget to be attached already.
 */
#include "app/shims/TControl.h"

#include "QtShims.h"

namespace keydec {

TControl::~TControl() {
    QWidget* widget = QtWidget(*this);
    handle_ = nullptr;
    // A control that deletes its own widget first, as TAdvStringGrid does, leaves none here.
    if (widget == nullptr) return;
    // What the widget still says while it goes reaches no half-destroyed control.
    widget->blockSignals(true);
    delete widget;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    QtWidget(*this)->setGeometry(left, top, width, height);
}
int TControl::Left() const { return QtWidget(*this)->x(); }
int TControl::Top() const { return QtWidget(*this)->y(); }
int TControl::Width() const { return QtWidget(*this)->width(); }
int TControl::Height() const { return QtWidget(*this)->height(); }
void TControl::SetSize(int width, int height) { QtWidget(*this)->resize(width, height); }

void TControl::SetEnabled(bool enabled) { QtWidget(*this)->setEnabled(enabled); }
// Also false while a parent widget is disabled.
bool TControl::Enabled() const { return QtWidget(*this)->isEnabled(); }
void TControl::SetVisible(bool visible) { QtWidget(*this)->setVisible(visible); }
// Asks for the widget's own hidden state, so a control can count as visible before its window is
// shown.
bool TControl::Visible() const { return !QtWidget(*this)->isHidden(); }

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    QtWidget(*this)->setToolTip(QtText(hint));
}

}  // namespace keydec
