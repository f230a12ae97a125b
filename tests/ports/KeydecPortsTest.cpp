// keydec ports and keydec read --port auto as the user runs them, with pseudo-terminals for
// the ports that "COM 1" to "COM 3" name (the machine's own ports are looked at as well; its
// console is never probed).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "image/ImageBuilder.h"
#include "image/ImageFile.h"
#include "tests/hardening/Sandbox.h"
#include "tests/support/PtyPair.h"
#include "tests/sim/SimProcess.h"

namespace keydec::test {
namespace {

using testing::TPtyPair;

// Fills the image with the low byte of each index XOR 0x5A (byte 0 is 0x5A, byte 1 is 0x5B), so
// that a shifted or zeroed block would not compare equal. The signature and the length word go in
// last, because the fill would overwrite them.
KeyImage DeviceKey() {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    return ImageBuilder(image).SetSignature().SetLengthWord(40).Image();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(KeydecPorts, ReadAutoFindsTheDeviceOnTheSecondPort) {
    const KeyImage device = DeviceKey();
    // Nothing ever writes to the far end of this one, so the search has to give up on COM 1 before
    // the simulator on COM 2 can be found.
    TPtyPair nothing;
    SimProcess sim(device, {"--no-pace"});
    TempDir out;
    const ProgramRun run =
        RunProgram({KeydecProgram(), "read", "--port", "auto", "-o", out / "k.512"},
                   {"KEYDEC_COM1=" + nothing.Path, "KEYDEC_COM2=" + sim.DevicePath()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "УСИ найден на порту " + sim.DevicePath() + "\n")) << run.err;
    KeyImage image{};
    ASSERT_FALSE(LoadImageFile(out / "k.512", image));
    // Only the first five blocks are compared; what the file holds after them is left open.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 5 * kBlockSize, device.begin()));
}

TEST(KeydecPorts, ReadAutoWithoutTheDevice) {
    TPtyPair one, two;
    TempDir out;
    const ProgramRun run =
        RunProgram({KeydecProgram(), "read", "--port", "auto", "-o", out / "k.512"},
                   {"KEYDEC_COM1=" + one.Path, "KEYDEC_COM2=" + two.Path});
    // A read that gets no link to the device ends with status 4, the same as one whose port cannot
    // be opened (see the last test).
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(Has(run.err, "Нет связи с УСИ !\nОпрошены порты: ")) << run.err;
    // Checked apart from the heading above, since the machine's own ports may be listed as well.
    // The two pseudo-terminals must still stand side by side, COM 1 first.
    EXPECT_TRUE(Has(run.err, one.Path + ", " + two.Path)) << run.err;
    // A failed read must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(out / "k.512"));
}

TEST(KeydecPorts, EachPortAndWhyOneCannotBeOpened) {
    TPtyPair pty;
    // One port that opens and one whose path does not exist, so a single run shows both forms of
    // an entry.
    const std::vector<std::string> env = {"KEYDEC_COM2=" + pty.Path,
                                          "KEYDEC_COM3=/nonexistent/ttyUSB7"};
    const ProgramRun text = RunProgram({KeydecProgram(), "ports"}, env);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Has(text.out, pty.Path + ": последовательное устройство; COM 2; можно открыть; "
                                         "свободен\n"))
        << text.out;
    EXPECT_TRUE(Has(text.out,
                    "/nonexistent/ttyUSB7: последовательное устройство; COM 3; нет "
                    "такого порта\n    Порт /nonexistent/ttyUSB7 не найден !\n"))
        << text.out;

    const ProgramRun json = RunProgram({KeydecProgram(), "ports", "--json"}, env);
    EXPECT_EQ(json.status, 0) << json.err;
    // Only the opening of the array is fixed, because which port comes first depends on the
    // machine.
    EXPECT_TRUE(json.out.starts_with("[\n {\"path\": ")) << json.out;
    EXPECT_TRUE(Has(json.out,
                    "{\"path\": \"/nonexistent/ttyUSB7\", \"by_id\": \"\", \"kind\": "
                    "\"other\""))
        << json.out;
    // Of the two ports named here COM 3 is the missing one, so its number next to may_open ties
    // the refusal to that entry.
    EXPECT_TRUE(Has(json.out, "\"com\": [3], \"may_open\": false")) << json.out;
}

TEST(KeydecPorts, AForbiddenPortTellsTheCommandThatGivesTheRight) {
    if (!hardening::IsRoot()) GTEST_SKIP() << "needs root to give a port to another group";
    TPtyPair pty;
    ASSERT_EQ(::chown(pty.Path.c_str(), 0, 20), 0);  // group dialout
    // With mode 0660 a user who is neither the owner nor in the group has no rights at all, so the
    // open is refused.
    ASSERT_EQ(::chmod(pty.Path.c_str(), 0660), 0);
    // Root would pass the permission check, so both commands run inside the lambda without root's
    // rights. The temporary folder is made there too, so that it belongs to the user who writes to
    // it. The results come back as one string: the listing, a line with two dashes, then the
    // status and the messages of the read.
    const std::string seen = hardening::RunUnprivileged([&] {
        TempDir out;
        const std::vector<std::string> env = {"KEYDEC_COM2=" + pty.Path};
        const ProgramRun list = RunProgram({KeydecProgram(), "ports"}, env);
        const ProgramRun read =
            RunProgram({KeydecProgram(), "read", "--port", "2", "-o", out / "k.512"}, env);
        return list.out + "--\n" + std::to_string(read.status) + "\n" + read.err;
    });
    // The command ends with the name of the user who was refused, here nobody, so that it can be
    // pasted as it stands.
    const std::string advice =
        "Порт принадлежит группе dialout. Добавьте пользователя в группу и войдите в систему "
        "заново:\nsudo usermod -aG dialout nobody\n";
    EXPECT_TRUE(Has(seen, pty.Path +
                              ": последовательное устройство; COM 2; нет прав, группа "
                              "dialout\n    Нет прав на порт " +
                              pty.Path + " !\n    "))
        << seen;
    // The 4 straight after the dashes is the exit status of the read.
    EXPECT_TRUE(Has(seen, "--\n4\n")) << seen;
    // The component's box, then the window's message with the cause below it.
    EXPECT_TRUE(Has(
        seen, "Не могу открыть выбранный порт !\nНет прав на порт " + pty.Path + " !\n" + advice))
        << seen;
}

}  // namespace
}  // namespace keydec::test
