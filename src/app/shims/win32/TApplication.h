#pragma once
// The application object: the message loop, and the standard error box for what escapes an
// event handler, after which the program goes on. Common controls and visual styles are
// started here (the program's manifest asks for version 6). An end asked for by the system
// (the console's Ctrl+C or close, the user logging off, the machine shutting down) while Run
// runs is taken as the closing of
// every window, so that the program ends as when the user closes the main window.

#include <exception>
#include <string>
#include <vector>

namespace keydec {

class TApplication {
public:
    // argv is not used: Windows gives the arguments in UTF-16 (Arguments).
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The message loop, until it is quit (the main window closed, or an end asked for).
    static int Run();
    // Ends Run once the handler now running returns.
    static void Terminate();

    // Handles every message queued, then returns.
    static void ProcessMessages();
    // Waits until a message comes, then handles every message queued.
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
};

// The decimal separator of the user's regional settings.
std::string DecimalSeparator();

}  // namespace keydec
