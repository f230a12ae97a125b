#pragma once
// The skinned controls of the windows: thin layers over Qt's widgets, drawn by the skin's
// style sheet, with the properties and events the windows use.

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <functional>
#include <string>
#include <vector>

#include "QtControl.h"
#include "app/shims/GaugeRange.h"
#include "app/shims/ShimTypes.h"

namespace keydec {

// A button that lies below its window's client area (the window is too low to show it) is
// out of reach: it takes no focus and its presses do nothing, so Tab and Space cannot reach
// what the mouse cannot. It is neither hidden nor disabled, and is back in reach as soon as
// the window shows it whole.
class TbsSkinButton : public TQtControl<QPushButton> {
public:
    TbsSkinButton(QWidget* parent, const std::string& caption);
    std::function<void()> OnClick;

    std::string Caption() const { return text().toStdString(); }
    bool InView() const;
    // As a press by the user: OnClick when enabled and in view.
    void Click() { click(); }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FollowView();
};

class TbsSkinTextLabel : public TQtControl<QLabel> {
public:
    TbsSkinTextLabel(QWidget* parent, const std::string& text);
    void SetCaption(const std::string& text) { setText(QtText(text)); }
    std::string Caption() const { return text().toStdString(); }
};

// A fixed list the user picks from; nothing can be typed in.
class TbsSkinComboBox : public TQtControl<QComboBox> {
public:
    TbsSkinComboBox(QWidget* parent, const std::vector<std::string>& items);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    int Count() const { return count(); }
    std::string ItemText(int index) const { return itemText(index).toStdString(); }
    std::string Text() const { return currentText().toStdString(); }
    // The user chose another item than the one selected: not raised when the user picks the
    // selected item again, nor when the program sets the index.
    std::function<void()> OnChange;

    // The open list is as wide as its longest item, and never narrower than the box.
    void showPopup() override;

private:
    int chosen_ = -1;  // the item selected when the user last chose, or the program set one
};

// A horizontal progress bar: ProgressText followed by the percentage of
// (value - minimum) / (maximum - minimum) and "%". A value outside the range is held at the
// nearer end, so the bar shows full when the value passes the maximum. A range of one point
// (minimum equal to maximum) shows full.
class TbsSkinGauge : public TQtControl<QProgressBar> {
public:
    TbsSkinGauge(QWidget* parent, const std::string& progressText);
    int MinValue() const { return range_.Min(); }
    int MaxValue() const { return range_.Max(); }
    int Value() const { return range_.Value(); }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    void SetValue(int v);
    // The text drawn on the bar, e.g. "Считано ...100%".
    std::string Text() const { return text().toStdString(); }

private:
    void Show();

    GaugeRange range_;
};

// A scroll bar that moves a grid from outside it. Max is inclusive, so a bar with Max equal
// to a row count can reach one past the last row index.
class TbsSkinScrollBar : public TQtControl<QScrollBar> {
public:
    TbsSkinScrollBar(QWidget* parent, TScrollBarKind kind);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    void SetPosition(int v) { setValue(v); }
    void SetSmallChange(int v) { setSingleStep(v); }
    void SetLargeChange(int v) { setPageStep(v); }
    std::function<void()> OnChange;
};

}  // namespace keydec
