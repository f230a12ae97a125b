#pragma once
// The application object: the event loop, and the standard error box for what escapes an
// event handler, after which the program goes on. An end asked for by the system while Run
// runs (SIGTERM, SIGINT, SIGHUP on Linux; the console's Ctrl+C or close, logging off or
// shutting down on Windows) is taken as the closing of every window, so that the program ends
// as when the user closes the main window, a device read in progress with it. Outside Run
// such a signal, or the same one a second time, ends the process as it would without us, once
// the ports open have their settings back (platform/ending/EndSignals.h).
//
// What each toolkit would otherwise decide is set here too: over Qt, Qt's own texts (file
// dialogs, input dialog) in Russian like the program's, and no settings file, since the
// program keeps no settings; over Win32, the common controls and visual styles (the program's
// manifest asks for version 6).

#include <exception>
#include <string>
#include <vector>

namespace keydec {

class TApplication {
public:
    // argv is not used over Win32: Windows gives the arguments in UTF-16 (Arguments).
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The event loop, until it is quit (the main window closed, or an end asked for).
    static int Run();
    // Ends Run once the handler now running returns.
    static void Terminate();

    // Handles every event queued, then returns.
    static void ProcessMessages();
    // Waits until an event comes, then handles every event queued.
    static void HandleMessage();

    // The standard error box: caption "Error", the error icon, the text and one "OK".
    static void ShowException(const std::string& text);

    // The program's command line, name first, in UTF-8.
    static std::vector<std::string> Arguments();

    // Runs a handler of an event: what it throws is shown by ShowException.
    template <class F>
    static void Guard(F&& handler) {
        try {
            handler();
        } catch (const std::exception& e) {
            ShowException(e.what());
        } catch (...) {
            ShowException("Unknown error");
        }
    }

private:
    void* peer_ = nullptr;  // the toolkit's application object, where it has one
};

// The decimal separator of the user's regional settings.
std::string DecimalSeparator();

}  // namespace keydec
