#include <iostream>
#include <string>

#include "cli/ArchiveHook.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ReadHelp.h"
#include "image/ImageFile.h"
#include "platform/console/Console.h"
#include "platform/fs/Utf8Path.h"
#include "platform/fs/WholeFile.h"
#include "reader/ConsoleRead.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"port", true}, {"output", true, 'o'}, {"no-archive", false}};

int CannotSave(std::ostream& err, const std::string& target, const ImageFileError& failure) {
    err << "keydec: " << target << ": " << failure.what << " (" << Tr(failure.reason) << ")\n";
    return kExitOutput;
}

int RunRead(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kReadCommand, args, kOptions, 0, parsed, out, err))
        return *done;
    const auto portText = parsed.Value("port");
    const auto output = parsed.Value("output");
    if (!portText || !output || output->empty()) {
        err << "keydec read: " << Tr("--port and -o are required") << "\n"
            << Tr("usage:") << " keydec " << kReadCommand.synopsis << "\n";
        return kExitUsage;
    }
    const auto port = ParsePortChoice(*portText);
    if (!port) {
        err << "keydec read: " << Tr(kBadPortMessage, *portText) << "\n";
        return kExitUsage;
    }
    const bool toStdout = *output == kStandardOutput;
    if (toStdout && IsTerminal(out)) {
        err << "keydec read: "
            << Tr("an image is not for a terminal: redirect standard output or give -o FILE")
            << "\n";
        return kExitUsage;
    }
    // The target is checked before the port is opened: a folder, a missing or read-only
    // folder, a name too long or a pipe nobody reads is found out at once, not after a minute
    // at the device. A device or a pipe is held open from here on.
    std::optional<fs::WholeFileTarget> target;
    if (!toStdout) {
        target.emplace(fs::PathFromUtf8(*output));
        if (const auto& error = target->Error()) {
            return CannotSave(err, *output, ImageSaveFailure(*error));
        }
    }

    KeyImage image{};
    const bool bar = &err == &std::cerr && console::StderrIsTerminal();
    const ReadOutcome outcome = ReadKeyOnConsole(*port, image, err, bar ? &err : nullptr);
    if (outcome != ReadOutcome::Done) return kExitReadFailed;
    // The image first, then the archive: the read is the user's, the archive's copy comes
    // second, and nothing the archive does (a lock held elsewhere, Ctrl-C while it waits)
    // may cost the file.
    int status = kExitOk;
    if (toStdout) {
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        status = FinishOutput(out, err);
    } else if (const auto failure = SaveImageFile(*target, image)) {
        status = CannotSave(err, *output, *failure);
    }
    if (!parsed.Has("no-archive")) ArchiveDeviceRead(image, err);
    return status;
}

}  // namespace

const Command kReadCommand = {
    "read",
    "read --port PORT -o IMAGE [--no-archive]",
    kReadHelp,
    RunRead,
};

}  // namespace keydec::cli
