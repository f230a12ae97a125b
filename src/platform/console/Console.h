// What the command line needs of the system beyond the standard library, one file per system
// (ConsolePosix.cpp, ConsoleWin32.cpp): output that the console shows as UTF-8, whether
// standard error is a terminal, and the user's decimal separator.
//
// Threading: call them from the main thread; none is thread-safe.
#pragma once

#include <string>

namespace keydec::console {

// From now on until the program ends, the console reads our UTF-8 output as UTF-8. Windows'
// consoles start in the OEM code page (866 for Russian), which would garble every message;
// the console's own setting comes back at exit. Nothing to do on Linux.
void UseUtf8Output();

// Standard error is a terminal or a console, where a progress bar may be drawn in place.
bool StderrIsTerminal();
// Standard output is one, where a binary file would only garble the screen.
bool StdoutIsTerminal();

// The decimal separator of the user's locale: on Linux from LC_ALL, LC_NUMERIC or LANG
// (leaving the program's own locale as it was), on Windows from the user's regional
// settings; "." when there is none.
std::string UserDecimalSeparator();

}  // namespace keydec::console
