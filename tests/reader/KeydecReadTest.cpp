// keydec read against keydec-sim on a real pseudo-terminal, through the real serial port
// component: every ending of the dialogue, and the image file written only on success.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "image/ImageBuilder.h"
#include "image/ImageFile.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/TtySettings.h"
#include "text/Text.h"

namespace keydec::test {
namespace {

KeyImage DeviceKey(std::uint16_t w) {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7));
    return ImageBuilder(image).SetSignature().SetLengthWord(w).Image();
}

// What a read of the first `blocks` blocks of `device` gives: the rest stays zero.
KeyImage Expected(const KeyImage& device, unsigned blocks) {
    KeyImage image{};
    std::copy_n(device.begin(), blocks * kBlockSize, image.begin());
    return image;
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct Scenario {
    const char* name;
    KeyImage device;
    std::vector<std::string> simArgs;
    int status;
    std::string message;  // what standard error says; empty for success
    int requests;         // next-block requests the device saw; -1: not checked
    unsigned blocks = 0;  // for success: blocks in the image
    bool paced = false;   // at the line rate, not at once
    int runs = 1;
};

struct Outcome {
    ProgramRun run;
    int requests = 0;
    std::vector<std::string> files;  // in the output folder afterwards
    KeyImage image{};
    bool loaded = false;
};

Outcome RunScenario(const Scenario& s) {
    std::vector<std::string> args = s.simArgs;
    if (!s.paced) args.push_back("--no-pace");
    SimProcess sim(s.device, args);
    TempDir out;
    const std::filesystem::path target = out / "key.512";
    Outcome o;
    o.run =
        RunProgram({KeydecProgram(), "read", "--port", sim.DevicePath(), "-o", target.string()});
    o.requests = sim.CountLog("request ");
    o.files = FilesIn(out.Path());
    o.loaded = std::filesystem::exists(target) && !LoadImageFile(target, o.image);
    return o;
}

// Runs `job(i)` for i = 0 .. count-1 on `threads` threads.
template <class Job>
void RunAll(std::size_t count, unsigned threads, Job job) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) job(i);
        });
    for (auto& t : pool) t.join();
}

// Every ending of the dialogue, each with its own simulator, several at a time: most of them
// wait out a time-out. The line's stalls are made on purpose (--gap, --burst), so each case
// ends the same way however busy the machine is.
TEST(KeydecRead, EveryEndingOfTheDialogue) {
    const std::string linkError = "Ошибка связи с УСИ !\n";
    const Scenario scenarios[] = {
        {"success", DeviceKey(312), {}, 0, "", 29, 30},
        {"w = 5: one request", DeviceKey(5), {}, 0, "", 1, 2},
        {"several bytes answer the probe", DeviceKey(20), {"--probe-extra=4"}, 0, "", 2, 3},
        {"paced at the line rate", DeviceKey(20), {}, 0, "", 2, 3, true},
        {"paced, handed over in bursts", DeviceKey(312), {"--burst=16"}, 0, "", 29, 30, true},
        {"no answer", DeviceKey(312), {"--silent"}, 4, "Нет связи с УСИ !\n", 0},
        {"no key", DeviceKey(312), {"--probe-answer=00"}, 4, "Ключ не вставлен в УСИ !\n", 0},
        {"no block 0", DeviceKey(312), {"--stop-at=0"}, 4, linkError, 0},
        {"AA 54", DeviceKey(312), {"--bad-signature"}, 4, "Ключ не идентифицирован !\n", 0},
        {"w = 4", DeviceKey(4), {}, 4, "Неправильная длина данных !\n", 0},
        {"no answer to request 3 of 10", DeviceKey(105), {"--stop-at=3"}, 4, linkError, 3},
        {"129 bytes", DeviceKey(105), {"--long-block=2"}, 4, linkError, 2},
        {"127 bytes", DeviceKey(105), {"--short-block=1"}, 4, linkError, 1},
        {"hang-up mid-read", DeviceKey(105), {"--hangup-at=4"}, 4, linkError, -1},
        {"a stray byte before block 1",
         DeviceKey(20),
         {"--stray-byte=1"},
         4,
         linkError,
         1,
         0,
         true},
        // A stray byte, and the line stalls before the block's last byte for longer than the
        // reader's quiet time: the stray byte and 127 bytes look like a block. How many
        // requests go out before the read ends depends on when the late byte is seen.
        {"a stray byte and a gap in block 1",
         DeviceKey(105),
         {"--stray-byte=1", "--gap=1:128:30"},
         4,
         linkError,
         -1,
         0,
         true},
        {"a stray byte and a gap in block 5",
         DeviceKey(105),
         {"--stray-byte=5", "--gap=5:128:200"},
         4,
         linkError,
         -1,
         0,
         true},
        {"a stray byte and a gap in the last block",
         DeviceKey(105),
         {"--stray-byte=10", "--gap=10:128:40"},
         4,
         linkError,
         10,
         0,
         true},
    };
    struct Run {
        const Scenario* scenario;
        Outcome outcome;
    };
    std::vector<Run> runs;
    for (const Scenario& s : scenarios)
        for (int i = 0; i < s.runs; ++i) runs.push_back({&s, {}});
    RunAll(runs.size(), 12,
           [&](std::size_t i) { runs[i].outcome = RunScenario(*runs[i].scenario); });
    for (const Run& r : runs) {
        const Scenario& s = *r.scenario;
        const Outcome& o = r.outcome;
        SCOPED_TRACE(s.name);
        EXPECT_EQ(o.run.status, s.status);
        EXPECT_EQ(o.run.err, s.message);
        if (s.requests >= 0) {
            EXPECT_EQ(o.requests, s.requests);
        }
        if (s.status == 0) {
            ASSERT_TRUE(o.loaded);
            EXPECT_TRUE(o.image == Expected(s.device, s.blocks));
            EXPECT_EQ(o.files, std::vector<std::string>{"key.512"});
        } else {
            EXPECT_TRUE(o.files.empty()) << o.files.front();
        }
    }
}

// Under nohup a hang-up leaves the read going; a stop signal ends it and takes the partial
// image with it. However the read ends, the port is left with the settings it had.
TEST(KeydecRead, SignalsDuringARead) {
    struct Case {
        const char* name;
        bool nohup;
        int signal;  // 0: none, the read ends by itself
        int status;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"no signal", false, 0, 0, {"k.512"}},
        {"hang-up under nohup", true, SIGHUP, 0, {"k.512"}},
        {"hang-up", false, SIGHUP, 128 + SIGHUP, {}},
        {"SIGTERM", false, SIGTERM, 128 + SIGTERM, {}},
        {"SIGINT", false, SIGINT, 128 + SIGINT, {}},
    };
    const KeyImage device = DeviceKey(105);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(device, {});
        SetTerminalLike(sim.DevicePath());
        const termios before = TtySettings(sim.DevicePath());
        ASSERT_EQ(::cfgetospeed(&before), B19200);
        TempDir out;
        std::vector<std::string> argv{KeydecProgram(),  "read", "--port",
                                      sim.DevicePath(), "-o",   out / "k.512"};
        if (c.nohup) argv.insert(argv.begin(), "/usr/bin/nohup");
        StartedProgram read(argv);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sim.CountLog("request ") < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (c.signal != 0) {
            ASSERT_EQ(::kill(read.Pid(), c.signal), 0);
        }
        const ProgramRun run = read.Wait();
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(FilesIn(out.Path()), c.files);
        ExpectSameTtySettings(before, TtySettings(sim.DevicePath()));
        KeyImage image{};
        if (c.status == 0) {
            ASSERT_FALSE(LoadImageFile(out / "k.512", image));
            EXPECT_TRUE(image == Expected(device, 11));
        }
    }
}

TEST(KeydecRead, WholeKey) {
    const KeyImage device = DeviceKey(5455);
    SimProcess sim(device, {"--no-pace"});
    TempDir out;
    const ProgramRun run =
        RunProgram({KeydecProgram(), "read", "--port", sim.DevicePath(), "-o", out / "k.512"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sim.CountLog("request "), 511);
    KeyImage image{};
    ASSERT_FALSE(LoadImageFile(out / "k.512", image));
    EXPECT_TRUE(image == device);
}

TEST(KeydecRead, PortNumberAndProgressOnATerminal) {
    const KeyImage device = DeviceKey(312);
    SimProcess sim(device, {"--no-pace"});
    TempDir out;
    const ProgramRun run = RunProgram({KeydecProgram(), "read", "--port", "2", "-o", out / "k.512"},
                                      {"KEYDEC_COM2=" + sim.DevicePath()}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Считано ...0%"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Считано ...100%"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    EXPECT_TRUE(std::filesystem::exists(out / "k.512"));
}

TEST(KeydecRead, APortThatDoesNotExist) {
    TempDir out;
    const std::filesystem::path target = out / "k.512";
    std::ofstream(target) << "older";
    const ProgramRun run = RunProgram({KeydecProgram(), "read", "--port", "3", "-o", target},
                                      {"KEYDEC_COM3=" + (out / "no-such-tty").string()});
    EXPECT_EQ(run.status, 4);
    // The component's own complaint first, then ours.
    // The component's box in the user's language, as the console shows it.
    const auto component = run.err.find(std::string(text::Tr("COM port error")) + ": " +
                                        std::string(text::Tr("Can't open COM port")));
    const auto ours = run.err.find("Не могу открыть выбранный порт !\n");
    EXPECT_NE(component, std::string::npos) << run.err;
    EXPECT_NE(ours, std::string::npos) << run.err;
    EXPECT_LT(component, ours);
    // An older file under the target's name is left as it was.
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "older");
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"k.512"});
}

TEST(KeydecRead, BadArguments) {
    TempDir out;
    const std::string target = out / "k.512";
    const std::vector<std::vector<std::string>> cases = {
        {"read"},
        {"read", "--port", "2"},
        {"read", "-o", target},
        {"read", "--port", "4", "-o", target},
        {"read", "--port", "com2", "-o", target},
        {"read", "--port", "2", "-o", target, "extra"},
    };
    for (auto args : cases) {
        args.insert(args.begin(), KeydecProgram());
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.status, 2) << args.size() << ": " << run.err;
    }
    EXPECT_TRUE(FilesIn(out.Path()).empty());
    const ProgramRun unwritable = RunProgram(
        {KeydecProgram(), "read", "--port", "2", "-o", (out / "no-dir" / "k.512").string()});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.err.find("Не удается создать файл !"), std::string::npos);
}

}  // namespace
}  // namespace keydec::test
