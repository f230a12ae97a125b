#pragma once
// The skinned controls of the windows, with the properties and events the windows use. Each
// toolkit draws them in the skin's colours and font (Skin.h): Qt's widgets under the skin's
// style sheet, Win32's own controls with custom drawing where a colour or the gauge's text
// needs it.

#include <functional>
#include <string>
#include <vector>

#include "app/shims/GaugeRange.h"
#include "app/shims/ShimTypes.h"
#include "app/shims/TControl.h"

namespace keydec {

// A push button. A button that lies below its window's client area (the window is too low to
// show it) is out of reach: it takes no focus and its presses do nothing, so Tab and Space
// cannot reach what the mouse cannot. It is neither hidden nor disabled, and is back in reach
// as soon as the window shows it whole.
class TbsSkinButton : public TControl {
public:
    TbsSkinButton(TForm* parent, const std::string& caption);
    std::function<void()> OnClick;

    std::string Caption() const;
    bool InView() const;
    // As a press by the user: OnClick when enabled and in view.
    void Click();

    // Takes the Tab stop away while out of view, and the focus if it has it; gives the Tab
    // stop back once in view. Runs whenever the button or its window changes size or place.
    void FollowView();
};

class TbsSkinTextLabel : public TControl {
public:
    TbsSkinTextLabel(TForm* parent, const std::string& text);
    void SetCaption(const std::string& text);
    std::string Caption() const;
};

// A fixed list the user picks from (a drop-down list); nothing can be typed in. The open list
// is as wide as its longest item, and never narrower than the box.
class TbsSkinComboBox : public TControl {
public:
    TbsSkinComboBox(TForm* parent, const std::vector<std::string>& items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const;
    std::string ItemText(int index) const;
    std::string Text() const { return ItemText(ItemIndex()); }
    // The user chose another item than the one selected: not raised when the user picks the
    // selected item again, nor when the program sets the index.
    std::function<void()> OnChange;

    // As a choice by the user of item index.
    void Choose(int index);

private:
    friend struct ControlPeer;  // the Win32 box's notices of the user's choice
    // The user's choice is now selected: OnChange when it is another one.
    void Chosen();

    int chosen_ = -1;  // the item selected when the user last chose, or the program set one
};

// A horizontal progress bar: ProgressText followed by the percentage of
// (value - minimum) / (maximum - minimum) and "%", centred on the bar. A value outside the
// range is held at the nearer end, so the bar shows full when the value passes the maximum.
// A range of one point (minimum equal to maximum) shows full.
class TbsSkinGauge : public TControl {
public:
    TbsSkinGauge(TForm* parent, const std::string& progressText);
    int MinValue() const { return range_.Min(); }
    int MaxValue() const { return range_.Max(); }
    int Value() const { return range_.Value(); }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    void SetValue(int v);
    // The text drawn on the bar, e.g. "Считано ...100%".
    std::string Text() const;
    int Percent() const { return range_.Done(100); }

private:
    friend struct GaugePeer;  // the Win32 bar, drawn by us
    void Redraw();            // the toolkit's bar shows range_

    std::string progressText_;
    GaugeRange range_;
};

// A scroll bar that moves a grid from outside it. Max is inclusive, so a bar with Max equal
// to a row count can reach one past the last row index.
class TbsSkinScrollBar : public TControl {
public:
    TbsSkinScrollBar(TForm* parent, TScrollBarKind kind);
    TScrollBarKind Kind() const { return kind_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    // An end moved past the other one takes the other one along.
    void SetMin(int v);
    void SetMax(int v);
    // Held within Min..Max; OnChange when it moves.
    void SetPosition(int v);
    int SmallChange() const { return small_; }
    void SetSmallChange(int v);
    int LargeChange() const { return large_; }
    void SetLargeChange(int v);
    std::function<void()> OnChange;

private:
    void Redraw();  // the toolkit's bar shows the range, position and steps

    TScrollBarKind kind_;
    int min_ = 0;
    int max_ = 0;
    int position_ = 0;
    int small_ = 1;
    int large_ = 1;
};

}  // namespace keydec
