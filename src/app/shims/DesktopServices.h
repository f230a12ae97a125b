#pragma once
// Opening a document with the program the desktop has for it (the browser for a protocol):
// Qt's desktop services on Linux, the shell on Windows. With a DesktopSeam installed (tests),
// nothing is started: the request is recorded.

#include <string>
#include <vector>

namespace keydec {

class DesktopSeam {
public:
    DesktopSeam() : previous_(installed_) { installed_ = this; }
    ~DesktopSeam() { installed_ = previous_; }
    DesktopSeam(const DesktopSeam&) = delete;
    DesktopSeam& operator=(const DesktopSeam&) = delete;

    static DesktopSeam* Installed() { return installed_; }

    std::vector<std::string> opened;  // the files asked to be opened, oldest first

private:
    static inline DesktopSeam* installed_ = nullptr;
    DesktopSeam* previous_;
};

// Opens a local file (UTF-8 name) in the desktop's program for it; false when none could be
// started.
bool OpenDocument(const std::string& fileName);

}  // namespace keydec
