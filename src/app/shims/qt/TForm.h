#pragma once
// A top-level window with the few form duties the program relies on: a fixed client size, an
// outer height as the window's design gives it (frame and caption included: 84, 117 and 159
// for the main window), Show running FormShow before the window appears, and closing running
// FormClose and hiding the window, never destroying it.

#include <QWidget>
#include <string>

namespace keydec {

class TForm : public QWidget {
public:
    // The designed frame and caption: the height a window has beyond its client area.
    static constexpr int kFrameHeight = 35;

    TForm(const std::string& caption, int clientWidth, int clientHeight);

    void Show();
    void Hide() { hide(); }
    void Close() { close(); }
    bool Visible() const { return isVisible(); }

    std::string Caption() const { return windowTitle().toStdString(); }
    int Height() const { return ClientHeight() + kFrameHeight; }
    void SetHeight(int height);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int width);

    // The program's main window: closing it ends the program.
    void SetMainForm(bool main) { mainForm_ = main; }

protected:
    virtual void FormShow() {}
    virtual void FormClose() {}
    // Places the aligned controls after a change of the client size.
    virtual void AlignControls() {}

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool mainForm_ = false;
    bool placed_ = false;
};

}  // namespace keydec
