// keydec export run as a process: the report files it writes and how it fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "eventlog/EventLog.h"
#include "image/ImageFile.h"
#include "report/ReportFile.h"
#include "summary/SummaryTable.h"
#include "tests/support/TempDir.h"
#include "text/Text.h"

namespace keydec {
using keydec::text::Tr;

namespace {

// KEYDEC_SOURCE_DIR has to expand to a quoted string, because the compiler joins it to the literal
// that follows it.
const std::string kDemo = KEYDEC_SOURCE_DIR "/samples/demo.512";

// Binary mode hands the bytes over as stored, so "\r\n" and non-text formats compare exactly. A
// file that cannot be opened reads as "", so a comparison with "" does not tell an absent file
// from an empty one.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What one run of the program left behind. status is the exit code, or 128 plus the signal number
// when the process was killed; 98 and 99 come from the child itself when it could not start keydec
// as asked.
struct Result {
    int status = -1;
    std::string err;
};

class ExportTest : public ::testing::Test {
protected:
    // Runs "keydec export" with the arguments; as an ordinary user when `unprivileged` and the
    // tests run as root, since root ignores file permissions.
    // Standard output goes to `outFd` when it is given, else to /dev/null.
    Result Run(const std::vector<std::string>& args, bool unprivileged = false, int outFd = -1) {
        // The same path serves each Run of a test, so a Result keeps its own copy of the text.
        const std::filesystem::path errPath = dir_ / "stderr";
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Opened before the privileges are dropped: the descriptor stays writable for the
            // ordinary user even where that user could not open the file. O_TRUNC clears what the
            // previous Run wrote.
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int null = outFd >= 0 ? outFd : ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(err, 2);
            // The group goes first, since a process that has given up root's user id may no longer
            // change its group. A failure ends the child with _exit, which skips the exit handlers
            // and stdio buffers copied from the test process. When the tests do not run as root
            // there is nothing to drop.
            if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(99);
            // argv holds pointers into these strings, so store must be complete before the loop
            // takes them: a later insert could move the strings and leave the pointers dangling.
            std::vector<std::string> store = {KEYDEC_CLI, "export"};
            store.insert(store.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : store) argv.push_back(a.data());
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(KEYDEC_CLI, argv.data());
            ::_exit(98);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child has ended by now, so its error text is complete. A run killed by signal 11
        // gives 128 + 11 = 139, which none of the statuses expected here equals.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadAll(errPath)};
    }

    // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
    // its value from tmp_.
    test::TempDir tmp_;
    const std::filesystem::path dir_ = tmp_.Path();
};

// Renders the table inside the test process with SaveReport. The comparison therefore shows that
// the command delivers the library's bytes unchanged, not that those bytes are right.
std::string Expected(const ReportTable& table, ReportFormat format) {
    std::ostringstream out;
    SaveReport(table, format, out);
    return out.str();
}

TEST_F(ExportTest, WritesEachFormatOfBothTables) {
    KeyImage demo{};
    // An empty optional means the image loaded; a value stands for an error.
    ASSERT_FALSE(LoadImageFile(kDemo, demo).has_value());
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(demo, events);
    for (ReportFormat f :
         {ReportFormat::Txt, ReportFormat::Doc, ReportFormat::Xls, ReportFormat::Htm}) {
        // The extension carries its dot: ".txt" names the file events.txt, and substr(1) turns it
        // into the "txt" that --format takes.
        const std::string ext(ReportExtension(f));
        const std::filesystem::path out = dir_ / ("events" + ext);
        const Result r = Run({kDemo, "--table", "events", "--format", ext.substr(1), "-o", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Comparing inside EXPECT_TRUE makes a failure print the extension instead of two whole
        // reports, some of them binary.
        EXPECT_TRUE(ReadAll(out) == Expected(events, f)) << ext;
    }

    // This run mixes "--option=value" with "--option value" and puts non-ASCII text in both the
    // file name and an argument.
    const std::filesystem::path summary = dir_ / "Отчет_N1.txt";
    const Result r = Run({kDemo, "--table=summary", "--format=txt", "--output", summary, "--crane",
                          "<script>alert(1)</script>", "--signature", "Иванов И.И."});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = ReadAll(summary);
    // In the text format the markup has to come through as typed, without HTML escaping, and end
    // its line with "\r\n".
    EXPECT_NE(text.find("<script>alert(1)</script>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Иванов И.И.\r\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 35);
}

TEST_F(ExportTest, AFailedWriteExitsThreeWithTheReasonAndKeepsTheOldFile) {
    const std::filesystem::path readOnly = dir_ / "ro";
    // With mode 0555 no entry can be created, renamed or removed in this directory by an ordinary
    // user. If the tests run as such a user, that user owns report.xls and may write to it, so the
    // expected refusal has to come from the directory.
    std::filesystem::create_directory(readOnly);
    const std::filesystem::path kept = readOnly / "report.xls";
    { std::ofstream(kept) << "the old report"; }
    ::chmod(kept.c_str(), 0644);
    ::chmod(readOnly.c_str(), 0555);
    // /dev/full can be opened but refuses the data with "No space left on device", which covers a
    // failure during writing; the other targets fail before any data can reach them.
    const struct {
        std::filesystem::path target;
        const char* reason;
        bool unprivileged;
    } cases[] = {
        {"/dev/full", "No space left on device", false},
        {kept, "Permission denied", true},
        {readOnly / "new.htm", "Permission denied", true},
        {dir_ / "missing" / "report.doc", "No such file or directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The format is xls whatever the target's extension, so report.doc and new.htm reach the
        // write step as well.
        const Result r =
            Run({kDemo, "--table", "events", "--format", "xls", "-o", c.target}, c.unprivileged);
        EXPECT_EQ(r.status, 3);
        // In one language: Russian under a Russian locale, the system's reason too.
        EXPECT_EQ(r.err, "keydec: " + c.target.string() + ": " +
                             std::string(Tr("cannot write the report")) + " (" +
                             std::string(Tr(c.reason)) + ")\n");
    }
    EXPECT_EQ(ReadAll(kept), "the old report");
    // One entry means that report.xls is still there, that new.htm was not created and that no
    // temporary file stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(readOnly),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ExportTest, RefusesBadArgumentsAndInvalidImagesWritingNothing) {
    const std::filesystem::path out = dir_ / "out.txt";
    // The braces close the stream at once, so the 65536 zero bytes are in the file before keydec
    // reads it.
    const std::filesystem::path zeros = dir_ / "zeros.512";
    { std::ofstream(zeros, std::ios::binary) << std::string(65536, '\0'); }
    // Tr runs in the test process while keydec words its own message. The two agree because execv
    // passes the environment on, and with it the locale. The last two messages are fixed Russian
    // text and do not go through Tr.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;  // in the user's language, as keydec writes it
    } cases[] = {
        {{kDemo, "--format", "txt", "-o", out}, 2, Tr("missing {}", "--table")},
        {{kDemo, "--table", "events", "-o", out}, 2, Tr("missing {}", "--format")},
        {{kDemo, "--table", "events", "--format", "txt"}, 2, Tr("missing {}", "-o FILE")},
        {{kDemo, "--table", "events", "--format", "txt", "-o"},
         2,
         Tr("option '{}' needs a value", "-o")},
        {{kDemo, "--table", "log", "--format", "txt", "-o", out},
         2,
         Tr("unknown table '{}' (summary or events)", "log")},
        {{kDemo, "--table", "events", "--format", "pdf", "-o", out},
         2,
         Tr("unknown format '{}' (txt, doc, xls or htm)", "pdf")},
        {{kDemo, "--table", "events", "--format", "txt", "-o", out, "--crane", "x"},
         2,
         std::string(Tr("--crane and --signature belong to the summary table"))},
        {{dir_ / "none.512", "--table", "events", "--format", "txt", "-o", out},
         2,
         "Файл не удается открыть !"},
        {{zeros, "--table", "summary", "--format", "txt", "-o", out}, 1, "Файл не верный !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The cases that name an output share this path, so a file wrongly written by one of them
        // would fail the later ones too.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Unchecked, the same image gives its (empty) event log.
    EXPECT_EQ(Run({zeros, "--table", "events", "--format", "txt", "-o", out, "--no-check"}).status,
              0);
    // The UTF-8 byte order mark and the heading line are the whole report when there are no
    // records.
    EXPECT_EQ(ReadAll(out),
              "\xEF\xBB\xBF"
              "Блок Дата Время Загр Период Датчик Упр Блкр "
              "Контр.вх Реле\r\n");
}

// The report never replaces the image it was made from, by whatever name it is given.
TEST_F(ExportTest, TheInputImageIsNeverTheOutput) {
    const std::filesystem::path image = dir_ / "k.512";
    std::filesystem::copy_file(kDemo, image);
    // A relative link target is resolved from the link's own directory, so this points at the copy
    // beside it.
    std::filesystem::create_symlink("k.512", dir_ / "link.512");
    std::filesystem::create_hard_link(image, dir_ / "hard.512");
    std::filesystem::create_directory(dir_ / "sub");
    // Four names for one file. Comparing path text would miss the symbolic link and "sub/..", and
    // even resolved paths would miss the hard link, which is an equal name for the same inode.
    for (const std::filesystem::path& target :
         {image, dir_ / "link.512", dir_ / "hard.512", dir_ / "sub" / ".." / "k.512"}) {
        SCOPED_TRACE(target);
        const Result r = Run({image, "--table", "events", "--format", "htm", "-o", target});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "keydec: " + target.string() + ": " +
                             std::string(Tr("cannot write the report")) + " (" +
                             std::string(Tr("the same file as the input")) + ")\n");
    }
    EXPECT_EQ(ReadAll(image), ReadAll(kDemo));
}

TEST_F(ExportTest, DashIsStandardOutputButNotForBinaryOnATerminal) {
    KeyImage demo{};
    ASSERT_FALSE(LoadImageFile(kDemo, demo).has_value());
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(demo, events);
    for (ReportFormat f : {ReportFormat::Txt, ReportFormat::Htm, ReportFormat::Xls}) {
        const std::string ext(ReportExtension(f));
        const std::filesystem::path out = dir_ / ("stdout" + ext);
        // The child inherits this descriptor through fork, and Run puts it in place of standard
        // output. The parent closes its own copy after the run.
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const Result r =
            Run({kDemo, "--table", "events", "--format", ext.substr(1), "-o", "-"}, false, fd);
        ::close(fd);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadAll(out) == Expected(events, f)) << ext;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "-"));
    }

    // The slave end of a pseudo-terminal is a real terminal to the child, unlike the file used
    // above, where xls was accepted. The master stays open until both runs are over, so the slave
    // remains connected.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    for (const char* format : {"doc", "xls"}) {
        const Result r =
            Run({kDemo, "--table", "events", "--format", format, "-o", "-"}, false, slave);
        // Refusing the terminal counts as a bad argument, status 2, not as a failed write, status
        // 3.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(Tr("a {} report is not for a terminal: redirect standard output or "
                                "give -o FILE",
                                format)),
                  std::string::npos)
            << r.err;
    }
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace keydec
