#pragma once
// A top-level window with the few form duties the program relies on: a fixed client size, an
// outer height as the window's design gives it (its client height plus kFrameHeight: 84, 117
// and 159 for the main window, whatever frame and caption the system draws), Show running
// FormShow before the window appears, and closing running FormClose and hiding the window,
// never destroying it. Closing the main form ends TApplication::Run.

#include <string>

#include "app/shims/TControl.h"

namespace keydec {

class TForm : public TControl {
public:
    // The designed frame and caption: the height a window has beyond its client area.
    static constexpr int kFrameHeight = 35;

    TForm(const std::string& caption, int clientWidth, int clientHeight);
    ~TForm() override;

    void Show();
    void Hide();
    void Close();
    // Shown on the screen (a control's Visible is its own flag).
    bool Visible() const;

    std::string Caption() const;
    int Height() const { return ClientHeight() + kFrameHeight; }
    void SetHeight(int height);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);

    // The program's main window: closing it ends the program.
    void SetMainForm(bool main) { mainForm_ = main; }

protected:
    virtual void FormShow() {}
    virtual void FormClose() {}
    // Places the aligned controls after a change of the client size.
    virtual void AlignControls() {}

private:
    friend struct FormPeer;  // the toolkit's window: runs the three above

    bool mainForm_ = false;
    bool placed_ = false;
};

}  // namespace keydec
