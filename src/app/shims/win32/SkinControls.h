#pragma once
// The skinned controls of the windows over Win32's own controls, with the properties and
// events the windows use. Colours and font follow the skin (Skin.h); custom drawing is used
// where a colour or the gauge's text needs it.

#include <functional>
#include <string>
#include <vector>

#include "TControl.h"
#include "app/shims/GaugeRange.h"
#include "app/shims/ShimTypes.h"

namespace keydec {

// A push button. A button that lies below its window's client area (the window is too low to
// show it) is out of reach: it takes no focus and its presses do nothing, so Tab and Space
// cannot reach what the mouse cannot. It is neither hidden nor disabled.
class TbsSkinButton : public TControl {
public:
    TbsSkinButton(TForm* parent, const std::string& caption);
    std::function<void()> OnClick;

    std::string Caption() const;
    bool InView() const;
    // As a press by the user: OnClick when enabled and in view.
    void Click();

    bool Reflected(unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                   std::intptr_t& result) override;

    // Takes the Tab stop away while out of view, and the focus if it has it; gives the Tab
    // stop back once in view. The form calls it when its client size changes.
    void FollowView();

protected:
    void BoundsChanged(int, int) override { FollowView(); }
};

class TbsSkinTextLabel : public TControl {
public:
    TbsSkinTextLabel(TForm* parent, const std::string& text);
    void SetCaption(const std::string& text);
    std::string Caption() const;

    bool Reflected(unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                   std::intptr_t& result) override;
};

// A fixed list the user picks from (a drop-down list); nothing can be typed in.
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

    // As a choice by the user of item index (tests).
    void Choose(int index);

    bool Reflected(unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                   std::intptr_t& result) override;

protected:
    int ExtraWindowHeight() const override;
    void BoundsChanged(int width, int height) override;

private:
    void Chosen();

    int chosen_ = -1;  // the item selected when the user last chose, or the program set one
};

// A horizontal progress bar: ProgressText followed by the percentage of
// (value - minimum) / (maximum - minimum) and "%", centred on the bar. A value outside the
// range is held at the nearer end. A range of one point (minimum equal to maximum) shows full.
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
    int Percent() const;

private:
    friend struct GaugeWindow;  // its window procedure draws it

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
    void SetMin(int v);
    void SetMax(int v);
    // Held within Min..Max; OnChange when it moves.
    void SetPosition(int v);
    void SetSmallChange(int v) { small_ = v; }
    void SetLargeChange(int v) {
        large_ = v;
        Update();
    }
    std::function<void()> OnChange;

    bool Reflected(unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                   std::intptr_t& result) override;

private:
    void Update();

    TScrollBarKind kind_;
    int min_ = 0;
    int max_ = 0;
    int position_ = 0;
    int small_ = 1;
    int large_ = 1;
};

}  // namespace keydec
