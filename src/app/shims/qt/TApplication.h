#pragma once
// The application object: the event loop, and the standard error box for what escapes an
// event handler, after which the program goes on. It also sets what Qt itself would otherwise
// decide: Qt's own texts (file dialogs, input dialog) in Russian like the program's; no
// settings file, since the program keeps no settings; and an end asked for by the system
// (SIGTERM, SIGINT, SIGHUP) while Run runs taken as the closing of every window, so that the
// program ends as when the user closes the main window, a device read in progress with it.
// Outside Run such a signal, or the same one a second time, ends the process as it would
// without us, once the ports open have their settings back (platform/ending/EndSignals.h).

#include <QApplication>
#include <QSocketNotifier>
#include <QTranslator>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace keydec {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The event loop, until it is quit (the main window closed, or an end signal).
    static int Run();
    // Ends Run once the handler now running returns.
    static void Terminate() { quit(); }

    // Handles every event queued, then returns.
    static void ProcessMessages();
    // Waits until an event comes, then handles every event queued.
    static void HandleMessage();

    // The standard error box: caption "Error", the error icon, the text and one "OK".
    static void ShowException(const std::string& text);

    // The program's command line, name first, in UTF-8.
    static std::vector<std::string> Arguments();

    // Qt's own texts found in Russian.
    bool QtTextsInRussian() const { return qtTextsLoaded_; }

private:
    // Qt's Russian catalogue. Qt 6 asks for the file list's kinds ("Folder", "Drive", ...)
    // under a context the catalogue does not have; it has them under the file dialog's.
    class QtTexts : public QTranslator {
    public:
        QString translate(const char* context, const char* sourceText,
                          const char* disambiguation = nullptr, int n = -1) const override;
    };

    void WatchEndSignals();

    QtTexts qtTexts_;
    bool qtTextsLoaded_ = false;
    std::unique_ptr<QSocketNotifier> endSignal_;
};

// The decimal separator of the user's locale (Qt's default locale).
std::string DecimalSeparator();

}  // namespace keydec
