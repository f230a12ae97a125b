#pragma once
// What every control of the windows offers beside its Qt widget: the properties the windows
// set, in the program's own names and with UTF-8 texts.

#include <QString>
#include <QWidget>
#include <string>

namespace keydec {

inline QString QtText(const std::string& text) { return QString::fromStdString(text); }

template <class Widget>
class TQtControl : public Widget {
public:
    using Widget::Widget;

    // Places the control at (left, top) with its size, in client pixels of its window.
    void SetBounds(int left, int top, int width, int height) {
        this->setGeometry(left, top, width, height);
    }
    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetSize(int width, int height) { this->resize(width, height); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }
    bool Enabled() const { return this->isEnabled(); }
    // Shown whenever its window is.
    void SetVisible(bool visible) { this->setVisible(visible); }
    bool Visible() const { return !this->isHidden(); }
    // A tooltip shown when the mouse rests on the control.
    void SetHint(const std::string& hint) { this->setToolTip(QtText(hint)); }
    std::string Hint() const { return this->toolTip().toStdString(); }
};

}  // namespace keydec
