#include "TApplication.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <csignal>
#include <exception>

#include "Modal.h"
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

}  // namespace

QString TApplication::QtTexts::translate(const char* context, const char* sourceText,
                                         const char* disambiguation, int n) const {
    QString text = QTranslator::translate(context, sourceText, disambiguation, n);
    if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
        text = QTranslator::translate("QFileDialog", sourceText, nullptr, n);
    }
    return text;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    qtTextsLoaded_ = qtTexts_.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtTextsLoaded_) installTranslator(&qtTexts_);
    // The file dialogs would keep their history and last folder in the user's QtProject.conf.
    // A path that can never be a folder leaves nothing to write to.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, "/dev/null");
    }
    WatchEndSignals();
}

TApplication::~TApplication() {
    for (int s : kEndSignals) ::signal(s, SIG_DFL);
    endSignal_.reset();
    if (endSignalWriter >= 0) ::close(endSignalWriter);
    endSignalWriter = -1;
}

void TApplication::WatchEndSignals() {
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

int TApplication::Run() {
    running = 1;
    const int status = exec();
    running = 0;
    return status;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown error");
    }
    return false;
}

void TApplication::ShowException(const std::string& text) {
    ShowMessageBox("Error", QString::fromStdString(text), QMessageBox::Critical, QMessageBox::Ok);
}

void TApplication::ProcessMessages() { processEvents(QEventLoop::AllEvents); }

void TApplication::HandleMessage() {
    processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

std::vector<std::string> TApplication::Arguments() {
    std::vector<std::string> list;
    for (const QString& argument : arguments()) list.push_back(argument.toStdString());
    return list;
}

std::string DecimalSeparator() { return QLocale().decimalPoint().toStdString(); }

}  // namespace keydec
