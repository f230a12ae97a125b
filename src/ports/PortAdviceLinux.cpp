// What to tell the user about a port on Linux: errno values, the groups of the device nodes,
// the programs that hold them, udev rules.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ports/PortAdvice.h"
#include "text/Text.h"

namespace keydec::ports {
namespace {

// The password entry of the real uid comes first and $USER is the fallback. The last resort is the
// literal "$USER", which the shell still expands when the user pastes the usermod command that
// NoRight prints.
std::string UserName() {
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return "$USER";
}

// The process already has the group's right.
bool ProcessHasGroup(gid_t gid) {
    // Asked separately because getgroups need not include the effective group.
    if (::getegid() == gid) return true;
    // A call with size 0 only returns the count. A failure (-1) becomes an empty vector instead of
    // a huge size.
    std::vector<gid_t> groups(std::max(::getgroups(0, nullptr), 0));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(n, 0), gid) !=
           groups.begin() + std::max(n, 0);
}

// The user is a member in the group database (perhaps only since the last login).
bool UserListedIn(const group& g, const std::string& user) {
    // The primary group is set in the user's password entry and usually not repeated in gr_mem, so
    // it needs its own check.
    if (const passwd* pw = ::getpwnam(user.c_str()); pw && pw->pw_gid == g.gr_gid) return true;
    for (char** m = g.gr_mem; m && *m; ++m)
        if (user == *m) return true;
    return false;
}

// Gives "brltty (pid 812), minicom (pid 900)"; empty for an empty list.
std::string Holders(const std::vector<ProcessRef>& holders) {
    std::vector<std::string> names;
    for (const auto& h : holders) names.push_back(h.name + " (pid " + std::to_string(h.pid) + ")");
    return JoinList(names);
}

bool Named(const std::vector<ProcessRef>& procs, const char* name) {
    return std::any_of(procs.begin(), procs.end(), [&](auto& p) { return p.name == name; });
}

// Shared by NoSuchPort and Busy: an adapter that brltty takes can show up as a missing port as
// well as a busy one.
constexpr const char* kBrlttyAdvice =
    "brltty, программа для брайлевских дисплеев, забирает себе USB-адаптеры CH340 и CP210x.\n"
    "Если брайлевского дисплея нет, удалите её:\n"
    "sudo apt remove brltty";

constexpr const char* kModemManagerAdvice =
    "ModemManager проверяет каждый новый порт, не модем ли это, и через полминуты его отпускает.\n"
    "Подождите и повторите, или остановите его:\n"
    "sudo systemctl stop ModemManager";

std::string NoSuchPort(const std::string& path) {
    std::string text = "Порт " + path + " не найден !";
    std::vector<std::string> present;
    // ListPorts also returns devices that a KEYDEC_COMn names although they are not there. They
    // carry ENOENT and must not be offered as present.
    for (const PortInfo& p : ListPorts())
        if (p.accessError != ENOENT) present.push_back(p.path);
    text += present.empty() ? "\nПоследовательных портов в системе нет."
                            : "\nЕсть порты: " + JoinList(present) + ".";
    if (const auto brltty = FindProcesses("brltty"); !brltty.empty())
        text += std::string("\n") + kBrlttyAdvice;
    return text;
}

std::string NoRight(const std::string& path) {
    std::string text = "Нет прав на порт " + path + " !";
    struct stat st {};
    // When the node cannot be looked at, or its group id has no name, the headline alone is
    // returned, since all further advice needs the group.
    const group* g = ::stat(path.c_str(), &st) == 0 ? ::getgrgid(st.st_gid) : nullptr;
    if (!g) return text;
    const std::string name = g->gr_name;
    const std::string user = UserName();
    // 060 is group read plus group write, and both are needed: 0660 passes, while 0620 leaves 020
    // and 0600 leaves 0. Group 0 is sent to the udev rule too, so that the user is never told to
    // join root's group.
    if ((st.st_mode & 060) != 060 || st.st_gid == 0) {
        return text +
               "\nПорт открыт только для его владельца. Дайте его группе dialout правилом udev "
               "в /etc/udev/rules.d/99-keydec.rules:\nKERNEL==\"" +
               std::filesystem::path(path).filename().string() +
               "\", GROUP=\"dialout\", MODE=\"0660\"";
    }
    // The group database changes at once, but a process keeps the groups it got at login. Listed
    // there yet missing here means that only a new login is needed, not another usermod.
    if (UserListedIn(*g, user) && !ProcessHasGroup(g->gr_gid)) {
        return text + "\nПользователь " + user + " уже в группе " + name +
               ", но права группы появятся только после нового входа в систему.";
    }
    return text + "\nПорт принадлежит группе " + name +
           ". Добавьте пользователя в группу и войдите в систему заново:\nsudo usermod -aG " +
           name + " " + user;
}

std::string Busy(const std::string& path) {
    const auto holders = PortHolders(path);
    std::string text = holders.empty()
                           ? "Порт " + path + " занят другой программой !"
                           : "Порт " + path + " занят программой " + Holders(holders) + " !";
    // Known holders count as suspects too, so the advice at the end works the same whether the
    // holder was found or only presumed.
    auto suspects = holders;
    // PortHolders may find nobody because other users' open files are hidden from us. Then the two
    // usual programs are looked up by name, and the text says only that they may hold the port.
    if (holders.empty()) {
        for (const char* name : {"brltty", "ModemManager"}) {
            const auto running = FindProcesses(name);
            suspects.insert(suspects.end(), running.begin(), running.end());
        }
        if (!suspects.empty()) text += "\nЕго может держать " + Holders(suspects) + ".";
    }
    if (Named(suspects, "brltty")) text += std::string("\n") + kBrlttyAdvice;
    if (Named(suspects, "ModemManager")) text += std::string("\n") + kModemManagerAdvice;
    return text;
}

// "нет прав", with the group when there is one.
std::string ShortRight(const PortInfo& port) {
    return port.group.empty() ? "нет прав" : "нет прав, группа " + port.group;
}

}  // namespace

// Sorts errno into a few causes. EWOULDBLOCK stands beside EBUSY because a lock refused without
// waiting reports it. Whatever has no case of its own gets the system's text, passed through
// text::Tr.
std::string OpenFailureCause(const std::string& path, int error) {
    switch (error) {
        case 0:
            return {};
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return NoSuchPort(path);
        case EACCES:
        case EPERM:
            return NoRight(path);
        case EBUSY:
        case EWOULDBLOCK:
            return Busy(path);
        case ENOTTY:
            return "Устройство " + path + " не последовательный порт !";
        default:
            return "Порт " + path +
                   " не открывается: " + std::string(text::Tr(std::strerror(error))) + " !";
    }
}

// A missing right or node is reported before a holder, since it stops the open first. For a held
// port EBUSY is passed in as if an open had failed, and Busy then looks up the holders afresh
// instead of using port.holders.
std::string PortProblem(const PortInfo& port) {
    if (port.accessError != 0) return OpenFailureCause(port.path, port.accessError);
    if (!port.holders.empty()) return OpenFailureCause(port.path, EBUSY);
    return {};
}

std::string ShortProblem(const PortInfo& port) {
    switch (port.accessError) {
        case 0:
            break;
        case ENOENT:
            return "нет такого порта";
        case EACCES:
        case EPERM:
            return ShortRight(port);
        default:
            return std::string(text::Tr(std::strerror(port.accessError)));
    }
    if (!port.holders.empty()) return "занят " + Holders(port.holders);
    // Comes last: a console port with an access error or a holder shows that reason instead.
    if (port.console) return "системная консоль";
    return {};
}

// Works in two passes, so that a number in use is known before any is handed out. With ttyUSB0
// unnamed and ttyUSB1 already COM 1, ttyUSB0 gets 2 and ttyUSB1 keeps 1. A number whose device is
// missing (ENOENT) counts as free. The result has one slot per port, so skipped ports still add an
// empty one.
std::vector<std::optional<StableName>> SuggestStableNames(const std::vector<PortInfo>& ports) {
    bool taken[4] = {};
    for (const PortInfo& p : ports)
        for (int n : p.comNumbers)
            if (n >= 1 && n <= 3 && p.accessError != ENOENT) taken[n] = true;
    std::vector<std::optional<StableName>> names;
    for (const PortInfo& p : ports) {
        // A built-in port that is a "COM n" already keeps its name for good.
        const bool named = p.kind == PortKind::Uart && !p.comNumbers.empty();
        if (p.kind == PortKind::Other || p.console || named || p.accessError == ENOENT) {
            names.emplace_back();
            continue;
        }
        // A number the port already has wins, the first if there are several. It indexes taken
        // below, so comNumbers must stay within 1 to 3, as ListPorts fills it.
        int n = p.comNumbers.empty() ? 0 : p.comNumbers.front();
        for (int k = 1; k <= 3 && n == 0; ++k)
            if (!taken[k]) n = k;
        if (n == 0) {
            names.emplace_back();
            continue;
        }
        // Marked at once, or the next port in the loop would be given the same number.
        taken[n] = true;
        StableName name;
        name.comNumber = n;
        const std::string var = "KEYDEC_COM" + std::to_string(n) + "=";
        if (p.kind == PortKind::Uart) {
            name.variable = var + p.path;  // built-in ports keep their names
        } else if (!p.byId.empty()) {
            // The by-id link follows the adapter, while a ttyUSB number depends on the order in
            // which adapters appear.
            name.variable = var + p.byId;
        } else {
            // Without a by-id link (no serial number, or no udev) a rule makes one.
            const std::string link = "keydec-com" + std::to_string(n);
            // The rule picks the adapter by its USB ids, and by its serial number when it has one.
            name.udevRule = "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + p.vendorId +
                            "\", ATTRS{idProduct}==\"" + p.productId + "\"";
            if (!p.serial.empty()) name.udevRule += ", ATTRS{serial}==\"" + p.serial + "\"";
            // += adds the link to those other rules make. The name is relative to /dev:
            // keydec-com2 becomes /dev/keydec-com2, the path the variable gets.
            name.udevRule += ", SYMLINK+=\"" + link + "\", GROUP=\"dialout\", MODE=\"0660\"";
            name.variable = var + "/dev/" + link;
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> StableNameAdvice(const StableName& name) {
    const std::string com = "COM " + std::to_string(name.comNumber);
    // An empty rule means the variable alone is enough. Otherwise the rule stands on a line of its
    // own, ready to be copied, and comes before the export that relies on its link.
    if (name.udevRule.empty())
        return {"Чтобы " + com + " всегда был этим портом: export " + name.variable};
    return {"Чтобы " + com +
                " всегда был этим адаптером, добавьте строку в /etc/udev/rules.d/99-keydec.rules:",
            name.udevRule, "и задайте: export " + name.variable};
}

}  // namespace keydec::ports
