#pragma once
// What every control of the windows offers, whatever toolkit draws it: its place and size in
// client pixels of its window, enabled and visible, and a hint; texts in UTF-8. The toolkit's
// widget or window behind it is kept as an opaque handle, so that no toolkit header is needed
// to use a control: the forms cannot reach the toolkit through it.
//
// Threading: the user-interface thread only.

#include <string>

namespace keydec {

class TForm;

class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // The toolkit's widget or window (a QWidget* over Qt, an HWND over Win32): for the shims
    // and their own tests.
    void* Handle() const { return handle_; }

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

    // The form the control lies on (none for a form itself).
    TForm* Parent() const { return parent_; }

protected:
    TControl() = default;

    void* handle_ = nullptr;
    TForm* parent_ = nullptr;

private:
    friend struct ControlPeer;  // each toolkit's side: makes, places and routes the handle

    std::string hint_;
};

}  // namespace keydec
