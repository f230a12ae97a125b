#pragma once
// Start-up of keydec-gui: the three windows in their order, the key image named on the
// command line, the event loop.

#include <string>
#include <vector>

namespace keydec {

// Creates Form_Main, then Form_Dat1 and Form_Dat2 (hidden); destroys them in reverse order.
// Needs the application object.
class Forms {
public:
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
};

// Shows the main window and loads the key image file named by the first argument after the
// program's name, if any, as a file load from the main window would.
void StartProgram(const std::vector<std::string>& arguments);

// The whole program; returns 0 in every case.
int RunProgram(int argc, char** argv);

}  // namespace keydec
