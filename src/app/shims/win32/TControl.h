#pragma once
// The Win32 side of a control: one child window of a form, with the properties the windows
// use. Texts are UTF-8 here and UTF-16 at the API. No Windows header is needed to use it: the
// window handle is kept as an opaque pointer.
//
// Messages a control's window sends to its parent (WM_COMMAND, WM_NOTIFY, WM_HSCROLL,
// WM_VSCROLL, WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR...) are handed back by the form to the
// control they come from: Reflected.
//
// Threading: the user-interface thread only.

#include <cstdint>
#include <string>

namespace keydec {

class TForm;

class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    void* Handle() const { return handle_; }  // the HWND

    // Places the control at (left, top) with its size, in client pixels of its window.
    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetSize(int width, int height);

    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Shown whenever its form is; a hidden control stays hidden with its form.
    void SetVisible(bool visible);
    bool Visible() const;
    // A tooltip shown when the mouse rests on the control.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }

    // A message the control's window sent to its form, handed back: true, with result set,
    // when handled.
    virtual bool Reflected(unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                           std::intptr_t& result);

    // The control whose window this is, if any.
    static TControl* FromHandle(void* window);

protected:
    TControl() = default;
    // Creates the control's window (of windowClass) as a child of parent's window, visible,
    // with the skin's font, and links the window to this control.
    void Create(TForm* parent, const wchar_t* windowClass, const std::string& text,
                unsigned long style, unsigned long exStyle = 0);
    // Links an already created window to this control (a form's own window).
    void Attach(void* window);
    // Unlinks the window, so that what it still sends while being destroyed reaches no
    // control, then destroys it.
    void DestroyHandle();

    // What the window's height is beyond the control's own: a combo box's window holds its
    // open list as well.
    virtual int ExtraWindowHeight() const { return 0; }
    // The control was placed with this size (SetBounds).
    virtual void BoundsChanged(int /*width*/, int /*height*/) {}

    void* handle_ = nullptr;
    TForm* parent_ = nullptr;

private:
    std::string hint_;
};

}  // namespace keydec
