#pragma once
// keydec's work once the system's entry point (MainPosix.cpp, MainWin32.cpp) has the
// arguments in UTF-8.

#include <string>
#include <vector>

namespace keydec::cli {

// The arguments after the program's name; returns the exit status.
int KeydecMain(const std::vector<std::string>& args);

}  // namespace keydec::cli
