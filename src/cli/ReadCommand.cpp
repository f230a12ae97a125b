#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/ArchiveHook.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "image/ImageFile.h"
#include "reader/ConsoleRead.h"

namespace keydec::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kExitReadFailed = 4;
constexpr OptionSpec kOptions[] = {{"port", true}, {"output", true, 'o'}, {"no-archive", false}};

// The image goes to a file of its own beside the target and takes the target's name only once
// it is complete, so a failed or interrupted read never leaves a partial image under that name.
// The file is made before the read starts: a folder we cannot write to is found out at once,
// not after a minute at the device.
char gPartial[4096];

void RemovePartialAndExit(int signal) {
    ::unlink(gPartial);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

bool MakePartial(const fs::path& target, std::ostream& err) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    if (pattern.size() >= sizeof gPartial) {
        err << "keydec: " << target.string() << ": " << kCannotCreateFile << " (name too long)\n";
        return false;
    }
    std::strcpy(gPartial, pattern.c_str());
    const int fd = ::mkstemp(gPartial);
    if (fd < 0) {
        err << "keydec: " << target.string() << ": " << kCannotCreateFile << " ("
            << std::strerror(errno) << ")\n";
        return false;
    }
    // mkstemp makes it private; the image gets the mode any new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, RemovePartialAndExit);
    return true;
}

// Forgets the partial file, removing it unless it has become the target.
void DropPartial(bool remove = true) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    if (remove) ::unlink(gPartial);
    gPartial[0] = '\0';
}

int RunRead(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kReadCommand, args, kOptions, 0, parsed, out, err))
        return *done;
    const auto portText = parsed.Value("port");
    const auto output = parsed.Value("output");
    if (!portText || !output || output->empty()) {
        err << "keydec read: --port and -o are required\n"
            << "usage: keydec " << kReadCommand.synopsis << "\n";
        return kExitUsage;
    }
    const auto port = ParsePortChoice(*portText);
    if (!port) {
        err << "keydec read: the port is a number 1 to 3 or a device path, not '" << *portText
            << "'\n";
        return kExitUsage;
    }
    const fs::path target = *output;
    // A device or a pipe (/dev/full, a FIFO) is written in place: renaming a file over it would
    // replace the device itself. A file the user may not write to is left alone, as a save
    // over it would be refused.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    const bool inPlace = exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (exists && S_ISREG(st.st_mode) && ::access(target.c_str(), W_OK) != 0) {
        err << "keydec: " << target.string() << ": " << kCannotCreateFile << " ("
            << std::strerror(errno) << ")\n";
        return kExitOutput;
    }
    if (!inPlace && !MakePartial(target, err)) return kExitOutput;

    KeyImage image{};
    const bool bar = &err == &std::cerr && ::isatty(STDERR_FILENO);
    const ReadOutcome outcome = ReadKeyOnConsole(*port, image, err, bar ? &err : nullptr);
    if (outcome != ReadOutcome::Done) {
        if (!inPlace) DropPartial();
        return kExitReadFailed;
    }
    if (!parsed.Has("no-archive")) ArchiveDeviceRead(image, err);
    if (inPlace) {
        if (const auto failure = SaveImageFile(target, image)) {
            err << "keydec: " << target.string() << ": " << failure->message << " ("
                << failure->reason << ")\n";
            return kExitOutput;
        }
        return kExitOk;
    }
    if (const auto failure = SaveImageFile(gPartial, image)) {
        DropPartial();
        err << "keydec: " << target.string() << ": " << failure->message << " (" << failure->reason
            << ")\n";
        return kExitOutput;
    }
    std::error_code ec;
    fs::rename(gPartial, target, ec);
    DropPartial(bool(ec));
    if (ec) {
        err << "keydec: " << target.string() << ": " << kCannotCreateFile << " (" << ec.message()
            << ")\n";
        return kExitOutput;
    }
    return kExitOk;
}

}  // namespace

const Command kReadCommand = {
    "read",
    "read --port PORT -o IMAGE [--no-archive]",
    "Reads the key through the reading device and saves its image (.512).\n"
    "  --port PORT       1, 2 or 3 for COM1 to COM3 (the device KEYDEC_COMn names, else\n"
    "                    /dev/ttyS0 to /dev/ttyS2), or the path of a serial device\n"
    "  -o, --output FILE the image file; written only when the whole read succeeded\n"
    "  --no-archive      do not store the image in the read-out archive as well\n"
    "A progress bar is drawn on standard error when it is a terminal. Every failure shows its\n"
    "message on standard error. Exit status 4 when the read failed, 3 when the file could not\n"
    "be written.",
    RunRead,
};

}  // namespace keydec::cli
