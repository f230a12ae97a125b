#pragma once
// The skinned controls of the windows: thin layers over Qt's widgets, drawn by the skin's
// style sheet, with the properties and events the windows use.

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <functional>

namespace keydec {

// Places a control at (left, top) with its size, in client pixels of its window.
void SetBounds(QWidget& control, int left, int top, int width, int height);

class TbsSkinButton : public QPushButton {
public:
    TbsSkinButton(QWidget* parent, const QString& caption);
    std::function<void()> OnClick;
};

class TbsSkinTextLabel : public QLabel {
public:
    TbsSkinTextLabel(QWidget* parent, const QString& text);
};

// A fixed list the user picks from; nothing can be typed in.
class TbsSkinComboBox : public QComboBox {
public:
    TbsSkinComboBox(QWidget* parent, const QStringList& items);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    // The user chose another item (not raised when the program sets the index).
    std::function<void()> OnChange;
};

// A horizontal progress bar: ProgressText followed by the percentage of
// (value - minimum) / (maximum - minimum) and "%". A value outside the range is held at the
// nearer end, so the bar shows full when the value passes the maximum. A range of one point
// (minimum equal to maximum) shows full.
class TbsSkinGauge : public QProgressBar {
public:
    TbsSkinGauge(QWidget* parent, const QString& progressText);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Value() const { return value_; }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    void SetValue(int v);

private:
    void Show();

    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

// A scroll bar that moves a grid from outside it. Max is inclusive, so a bar with Max equal
// to a row count can reach one past the last row index.
class TbsSkinScrollBar : public QScrollBar {
public:
    TbsSkinScrollBar(QWidget* parent, Qt::Orientation orientation);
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
