#include "app/shims/TApplication.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <exception>
#include <memory>

#include "QtShims.h"
#include "app/shims/Modal.h"
#include "platform/ending/EndSignals.h"

namespace keydec {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal handler's end of a socket pair; the event loop reads the other end.
int endSignalWriter = -1;
volatile std::sig_atomic_t running = 0;  // Run's loop is there to be quit

// Ends the process by the signal's default action, once the ports open have their settings
// back and a write in progress has its temporary file removed.
extern "C" void OnHardEndSignal(int signal) {
    ending::RunEndCleanups();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

extern "C" void OnEndSignal(int signal) {
    if (!running) {
        OnHardEndSignal(signal);
        return;
    }
    const int saved = errno;
    // Once asked, the next one ends the program the hard way.
    struct sigaction hard {};
    hard.sa_handler = OnHardEndSignal;
    sigemptyset(&hard.sa_mask);
    ::sigaction(signal, &hard, nullptr);
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(endSignalWriter, &byte, 1);
    errno = saved;
}

// Qt's Russian catalogue. Qt 6 asks for the file list's kinds ("Folder", "Drive", ...) under
// a context the catalogue does not have; it has them under the file dialog's.
class QtTexts : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            text = QTranslator::translate("QFileDialog", sourceText, nullptr, n);
        }
        return text;
    }
};

// Qt's application: what escapes an event handler is shown, and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {
        qtTextsLoaded =
            qtTexts_.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (qtTextsLoaded) installTranslator(&qtTexts_);
        // The file dialogs would keep their history and last folder in the user's
        // QtProject.conf. A path that can never be a folder leaves nothing to write to.
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, "/dev/null");
        }
        WatchEndSignals();
    }

    ~Application() override {
        for (int s : kEndSignals) ::signal(s, SIG_DFL);
        endSignal_.reset();
        if (endSignalWriter >= 0) ::close(endSignalWriter);
        endSignalWriter = -1;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            TApplication::ShowException(e.what());
        } catch (...) {
            TApplication::ShowException("Unknown error");
        }
        return false;
    }

    static inline bool qtTextsLoaded = false;

private:
    void WatchEndSignals() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        for (int fd : fds) ::fcntl(fd, F_SETFL, O_NONBLOCK);
        endSignalWriter = fds[1];
        endSignal_ = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
        connect(endSignal_.get(), &QSocketNotifier::activated, this, [reader = fds[0]] {
            char bytes[16];
            [[maybe_unused]] const auto n = ::read(reader, bytes, sizeof bytes);
            // As if the user closed them: the main window's close ends what it is doing.
            QApplication::closeAllWindows();
            QApplication::quit();
        });
        connect(endSignal_.get(), &QObject::destroyed, [reader = fds[0]] { ::close(reader); });
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : kEndSignals) ::sigaction(s, &action, nullptr);
    }

    QtTexts qtTexts_;
    std::unique_ptr<QSocketNotifier> endSignal_;
};

}  // namespace

bool QtTextsInRussian() { return Application::qtTextsLoaded; }

TApplication::TApplication(int& argc, char** argv) : peer_(new Application(argc, argv)) {}

TApplication::~TApplication() { delete static_cast<Application*>(peer_); }

int TApplication::Run() {
    running = 1;
    const int status = QApplication::exec();
    running = 0;
    return status;
}

void TApplication::Terminate() { QApplication::quit(); }

void TApplication::ShowException(const std::string& text) {
    ShowMessageBox("Error", text, TBoxIcon::Critical, mbOK);
}

void TApplication::ProcessMessages() { QApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::HandleMessage() {
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

std::vector<std::string> TApplication::Arguments() {
    std::vector<std::string> list;
    for (const QString& argument : QApplication::arguments())
        list.push_back(argument.toStdString());
    return list;
}

std::string DecimalSeparator() { return QLocale().decimalPoint().toStdString(); }

}  // namespace keydec
