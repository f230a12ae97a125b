// The message boxes that components show (the serial port's errors and warnings), text first
// and then caption, as the application object's message box takes them. The windows' own
// skinned error box is another function (ShowMessageBox of the app shims).
//
// The box is one replaceable function: the windows install one that shows a modal box, the
// command line keeps the default, which writes "Caption: Text" to standard error, and tests
// install one that records. Text may hold a second line after '\n' with details (a device
// path and the system's reason); the first line is the message proper.
//
// Threading: ApplicationMessageBox runs the handler on the calling thread (the components call it
// on the UI thread). SetMessageBoxHandler may be called from any thread.
#pragma once

#include <functional>
#include <string>

namespace keydec::loop {

enum class TMessageIcon { Error, Warning, Information };

using TMessageBoxHandler =
    std::function<void(const std::string& Text, const std::string& Caption, TMessageIcon Icon)>;

// Installs Handler and returns the previous one; an empty Handler restores the default.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler);

// Shows a modal box with one OK button.
void ApplicationMessageBox(const std::string& Text, const std::string& Caption, TMessageIcon Icon);

}  // namespace keydec::loop
