// The port listing over a sysfs tree of our own, with pseudo-terminals as the devices: what
// each kind of port looks like, the ports "COM n" names, a port another program holds, a
// port this user may not open, and what the user is told about each.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/comm/CommOpen.h"
#include "ports/PortAdvice.h"
#include "ports/PortList.h"
#include "reader/PortSearch.h"
#include "tests/hardening/Sandbox.h"
#include "tests/ports/FakePorts.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/PtyPair.h"
#include "text/Text.h"

namespace keydec::test {
namespace {

using ports::PortInfo;
using ports::PortKind;
using testing::TPtyPair;

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> Paths(const std::vector<PortInfo>& list) {
    std::vector<std::string> paths;
    for (const auto& p : list) paths.push_back(p.path);
    return paths;
}

TEST(PortList, EachKindOfPortAndWhatIsLeftOut) {
    // Has to come before the ports: its constructor points the listing at the temporary tree and
    // unsets KEYDEC_COM1 to KEYDEC_COM3, which could otherwise bring in ports from the environment
    // of whoever runs the test.
    FakeMachine m;
    TPtyPair a, b, c, d, e, f;
    const std::string ftdiId = m.AddUsb("ttyUSB10", a.Path, {}, 1);
    // The empty manufacturer and serial number leave those sysfs files unwritten, as with an
    // adapter that does not report them, and the first false leaves out the by-id link.
    m.AddUsb("ttyUSB2", b.Path, {"1a86", "7523", "", "USB Serial", "", "ch341", false, false}, 2);
    // The last true makes it a CDC ACM device: its driver link sits on the USB interface itself
    // instead of on a tty folder below it.
    const std::string acmId = m.AddUsb(
        "ttyACM0", c.Path, {"2341", "0043", "Arduino", "Uno", "7563", "cdc_acm", true, true}, 3);
    m.AddUart("ttyS0", d.Path, "4", true);
    m.AddUart("ttyS1", e.Path, "0");  // no UART behind it
    // This one has a node that can be opened but no device link in its class entry, so only the
    // missing link can be the reason it is left out.
    m.AddVirtual("tty1", f.Path);
    // The opposite case: a device link, but nothing under dev to open.
    m.AddWithoutNode("ttyAMA0");

    const auto list = ports::ListPorts();
    // USB ports come before the built-in one, and the numbers in the names count as numbers:
    // ttyUSB2 stands before ttyUSB10, which plain text order would turn round.
    ASSERT_EQ(Paths(list), (std::vector<std::string>{m.Dev("ttyACM0"), m.Dev("ttyUSB2"),
                                                     m.Dev("ttyUSB10"), m.Dev("ttyS0")}));
    const PortInfo& acm = list[0];
    EXPECT_EQ(acm.kind, PortKind::Usb);
    EXPECT_EQ(acm.byId, acmId);
    EXPECT_EQ(acm.driver, "cdc_acm");
    EXPECT_EQ(ports::Describe(acm), "USB 2341:0043, Arduino, Uno, № 7563");
    const PortInfo& ch340 = list[1];
    EXPECT_EQ(ch340.byId, "");
    EXPECT_EQ(ch340.driver, "ch341");
    // The absent manufacturer and serial number drop out together with their commas.
    EXPECT_EQ(ports::Describe(ch340), "USB 1a86:7523, USB Serial");
    const PortInfo& ftdi = list[2];
    EXPECT_EQ(ftdi.byId, ftdiId);
    EXPECT_EQ(ftdi.vendorId, "0403");
    EXPECT_EQ(ftdi.productId, "6001");
    EXPECT_EQ(ftdi.manufacturer, "FTDI");
    EXPECT_EQ(ftdi.product, "FT232R USB UART");
    EXPECT_EQ(ftdi.serial, "A50285BI");
    EXPECT_EQ(ftdi.driver, "ftdi_sio");
    const PortInfo& uart = list[3];
    EXPECT_EQ(uart.kind, PortKind::Uart);
    EXPECT_EQ(ports::Describe(uart), "встроенный порт 16550A");
    // The console's active file reads "tty0 ttyS0" here, so the port has to be recognised as one
    // name among several.
    EXPECT_TRUE(uart.console);
    EXPECT_FALSE(acm.console);
    for (const PortInfo& p : list) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(p.accessError, 0);
        EXPECT_TRUE(p.holders.empty());  // the test itself holds them, at the far end too
        EXPECT_TRUE(p.comNumbers.empty());
        EXPECT_EQ(ports::PortProblem(p), "");
    }

    // A by-id link is stable already; an adapter without one gets a udev rule; the console
    // is nobody's "COM n".
    const auto names = ports::SuggestStableNames(list);
    // The result runs parallel to the list, one optional suggestion per port. Free numbers are
    // given out in list order: ttyACM0 gets 1, ttyUSB2 gets 2 and ttyUSB10 gets 3.
    ASSERT_EQ(names.size(), 4u);
    ASSERT_TRUE(names[0] && names[1] && names[2]);
    EXPECT_EQ(names[0]->comNumber, 1);
    EXPECT_EQ(names[0]->variable, "KEYDEC_COM1=" + acmId);
    EXPECT_EQ(names[0]->udevRule, "");
    // The variable names the link that the rule will create, not the present node, whose number
    // may change. Without a serial number the rule can match by vendor and product only.
    EXPECT_EQ(names[1]->variable, "KEYDEC_COM2=/dev/keydec-com2");
    EXPECT_EQ(names[1]->udevRule,
              "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1a86\", ATTRS{idProduct}==\"7523\", "
              "SYMLINK+=\"keydec-com2\", GROUP=\"dialout\", MODE=\"0660\"");
    EXPECT_EQ(names[2]->variable, "KEYDEC_COM3=" + ftdiId);
    EXPECT_FALSE(names[3]);
}

TEST(PortList, ThePortsComNNames) {
    FakeMachine m;
    TPtyPair usb, elsewhere;
    m.AddUsb("ttyUSB0", usb.Path, {.byId = false}, 1);
    // The destructor of FakeMachine maps all three numbers back to an empty path, so these
    // settings do not reach the next test.
    comm::MapCommPort(1, m.Dev("ttyUSB0"));
    comm::MapCommPort(2, elsewhere.Path);  // a pseudo-terminal, as keydec-sim gives
    comm::MapCommPort(3, "/nonexistent/ttyUSB7");

    const auto list = ports::ListPorts();
    // The adapter is listed once although COM 1 names it too. The two paths unknown to the sysfs
    // tree follow in COM order, and the one that does not exist is kept so that its error can be
    // shown.
    ASSERT_EQ(Paths(list),
              (std::vector<std::string>{m.Dev("ttyUSB0"), elsewhere.Path, "/nonexistent/ttyUSB7"}));
    EXPECT_EQ(list[0].comNumbers, std::vector<int>{1});
    EXPECT_EQ(list[1].kind, PortKind::Other);
    EXPECT_EQ(list[1].comNumbers, std::vector<int>{2});
    EXPECT_EQ(list[2].comNumbers, std::vector<int>{3});
    EXPECT_EQ(list[2].accessError, ENOENT);
    EXPECT_EQ(ports::ShortProblem(list[2]), "нет такого порта");
    // The ports offered instead leave out the missing one itself.
    EXPECT_EQ(ports::PortProblem(list[2]), "Порт /nonexistent/ttyUSB7 не найден !\nЕсть порты: " +
                                               m.Dev("ttyUSB0") + ", " + elsewhere.Path + ".");

    // The adapter keeps the "COM 1" it is; the rule pins it down by its serial number.
    const auto names = ports::SuggestStableNames(list);
    ASSERT_TRUE(names[0]);
    EXPECT_EQ(names[0]->comNumber, 1);
    EXPECT_NE(names[0]->udevRule.find("ATTRS{serial}==\"A50285BI\", SYMLINK+=\"keydec-com1\""),
              std::string::npos)
        << names[0]->udevRule;
    // A pseudo-terminal and a missing port get no suggestion, even though each has a COM number.
    EXPECT_FALSE(names[1]);
    EXPECT_FALSE(names[2]);
}

TEST(PortList, NoPortsAtAll) {
    FakeMachine m;
    EXPECT_TRUE(ports::ListPorts().empty());
    // With nothing to offer, the list of existing ports gives way to a sentence saying there are
    // none.
    EXPECT_EQ(ports::OpenFailureCause("/dev/ttyS2", ENOENT),
              "Порт /dev/ttyS2 не найден !\nПоследовательных портов в системе нет.");
    // Error 0 means that nothing failed, so there is no cause to tell.
    EXPECT_EQ(ports::OpenFailureCause("/dev/ttyS2", 0), "");
}

TEST(PortList, APortAnotherProgramHolds) {
    FakeMachine m;
    TPtyPair held, free;
    m.AddUsb("ttyUSB0", held.Path, {}, 1);
    // The second adapter needs a serial number of its own: the by-id link is named after it, and
    // creating the same link twice would throw.
    m.AddUsb("ttyUSB1", free.Path, {.serial = "B1"}, 2);
    // The constructor returns only after the child has reported that it opened and locked the
    // port, so the listing below cannot run too early.
    const Holder holder(m.Dev("ttyUSB0"));

    const auto list = ports::ListPorts();
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(list[0].holders.size(), 1u);
    EXPECT_EQ(list[0].holders[0].pid, holder.Pid());
    // The child gave itself this name with prctl; otherwise it would carry the name of the test
    // program.
    EXPECT_EQ(list[0].holders[0].name, "holder");
    EXPECT_TRUE(list[1].holders.empty());
    const std::string who = "holder (pid " + std::to_string(holder.Pid()) + ")";
    EXPECT_EQ(ports::ShortProblem(list[0]), "занят " + who);
    const std::string busy = "Порт " + m.Dev("ttyUSB0") + " занят программой " + who + " !";
    // Only the beginning is compared, so advice may follow the sentence.
    EXPECT_EQ(ports::PortProblem(list[0]).substr(0, busy.size()), busy);

    // Opening it fails on the holder's lock, and the cause names the holder.
    EXPECT_FALSE(comm::CreateCommFile(m.Dev("ttyUSB0")));
    const comm::TOpenFailure failure = comm::LastOpenFailure();
    EXPECT_EQ(failure.what, m.Dev("ttyUSB0"));
    EXPECT_EQ(failure.reason, text::Tr("{}: in use by another program", m.Dev("ttyUSB0")));
    // The error code kept from the failed open leads to the same sentence as the listing did, so
    // the user reads one explanation on either path.
    EXPECT_EQ(ports::OpenFailureCause(failure.what, failure.SystemError).substr(0, busy.size()),
              busy);

    // The search passes it over and says why.
    std::vector<std::string> skipped;
    const auto order = SearchOrder(list, skipped);
    EXPECT_EQ(Paths(order), std::vector<std::string>{m.Dev("ttyUSB1")});
    // An entry is the path with the text of ShortProblem in brackets.
    EXPECT_EQ(skipped, std::vector<std::string>{m.Dev("ttyUSB0") + " (занят " + who + ")"});
}

TEST(PortList, TheFarEndOfAPseudoTerminalDoesNotHoldIt) {
    // keydec-sim keeps its own end open, and the device's end too so that the line stays up.
    const SimProcess sim(KeyImage{}, {"--no-pace"});
    EXPECT_TRUE(ports::PortHolders(sim.DevicePath()).empty());
}

TEST(PortList, APortThisUserMayNotOpen) {
    if (!hardening::IsRoot()) GTEST_SKIP() << "needs root to give a port to another group";
    FakeMachine m;
    TPtyPair dialout, ownerOnly;
    m.AddUsb("ttyUSB0", dialout.Path, {}, 1);
    m.AddUsb("ttyUSB1", ownerOnly.Path, {.serial = "B1"}, 2);
    // Owner and mode are set on the pseudo-terminal, not on the name under dev: that name is a
    // link, and opening it is checked against the target.
    ASSERT_EQ(::chown(dialout.Path.c_str(), 0, 20), 0);  // dialout, as udev makes them
    ASSERT_EQ(::chmod(dialout.Path.c_str(), 0660), 0);
    ASSERT_EQ(::chown(ownerOnly.Path.c_str(), 0, 0), 0);  // not tty, as devpts with gid=5 gives
    ASSERT_EQ(::chmod(ownerOnly.Path.c_str(), 0600), 0);

    // Root would be let in everywhere, so the listing, the search and the open all run without its
    // rights. Each result is written out as text, and the whole is compared outside in one go.
    const std::string seen = hardening::RunUnprivileged([&] {
        const auto list = ports::ListPorts();
        std::string out;
        for (const PortInfo& p : list) {
            out += p.path + " " + std::to_string(p.accessError) + " " + p.group + "\n";
            out += ports::PortProblem(p) + "\n";
        }
        std::vector<std::string> skipped;
        const auto order = SearchOrder(list, skipped);
        // SearchOrder has to run first, as it fills the skipped list; at() throws if nothing was
        // skipped.
        out += std::to_string(order.size()) + " " + skipped.at(0) + "\n";
        out += comm::CreateCommFile(m.Dev("ttyUSB0")) ? "opened\n" : "refused\n";
        out += std::to_string(comm::LastOpenFailure().SystemError) + "\n";
        return out;
    });
    // The same error leads to different advice. For ttyUSB0 the group has access, so joining it is
    // enough; ttyUSB1 has mode 0600, where membership would not help, so a udev rule is offered.
    // After that come 0 ports left to search, the first reason for skipping, the refused open and
    // its error code.
    const std::string expected =
        m.Dev("ttyUSB0") + " " + std::to_string(EACCES) + " dialout\n" + "Нет прав на порт " +
        m.Dev("ttyUSB0") + " !\n" +
        "Порт принадлежит группе dialout. Добавьте пользователя в группу и войдите в систему "
        "заново:\nsudo usermod -aG dialout nobody\n" +
        m.Dev("ttyUSB1") + " " + std::to_string(EACCES) + " root\n" + "Нет прав на порт " +
        m.Dev("ttyUSB1") +
        " !\nПорт открыт только для его владельца. Дайте его группе dialout правилом udev в "
        "/etc/udev/rules.d/99-keydec.rules:\nKERNEL==\"ttyUSB1\", GROUP=\"dialout\", "
        "MODE=\"0660\"\n" +
        "0 " + m.Dev("ttyUSB0") + " (нет прав, группа dialout)\n" + "refused\n" +
        std::to_string(EACCES) + "\n";
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace keydec::test
