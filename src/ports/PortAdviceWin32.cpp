// What to tell the user about a port on Windows: Win32 error codes, one program per port at a
// time, the port numbers of Device Manager.
#include <algorithm>

#include "ports/PortAdvice.h"
// Last: its macros would replace names declared above.
#include "platform/fs/Utf16Win32.h"

namespace keydec::ports {
namespace {

// "COM7" for "\\.\COM7": the name Device Manager shows.
std::string Shown(const std::string& path) {
    return path.starts_with("\\\\.\\") ? path.substr(4) : path;
}

// The number in a port name: 7 for "COM7", 12 for "\\.\COM12". Returns 0, meaning no number, for
// "LPT1", a bare "COM", "COM7x" or lower-case "com7".
int Number(const std::string& path) {
    const std::string name = Shown(path);
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        // The limit is tested before the next digit is added, so n never exceeds 1000009 and
        // cannot overflow an int.
        if (name[i] < '0' || name[i] > '9' || n > 100000) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Must stay false for 0: NoSuchPort and SuggestStableNames pass accessError straight in, and a
// port that opens has 0 there.
bool Missing(int error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_NETPATH:
            return true;
        default:
            return false;
    }
}

// Opening a port that another program has open normally fails with ERROR_ACCESS_DENIED, so here
// that is read as a port in use and not as a missing right, unlike EACCES on Linux.
bool Held(int error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// The system's words without the full stop they end with.
std::string Words(int error) {
    // Strips all trailing dots and spaces, because callers add " !" or put the words into a list.
    std::string text = fs::SystemErrorText(static_cast<DWORD>(error));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string NoSuchPort(const std::string& path) {
    std::string text = "Порт " + Shown(path) + " не найден !";
    std::vector<std::string> present;
    for (const PortInfo& p : ListPorts())
        if (!Missing(p.accessError)) present.push_back(p.path);
    text += present.empty() ? "\nПоследовательных портов в системе нет."
                            : "\nЕсть порты: " + JoinList(present) + ".";
    return text +
           "\nUSB-адаптер должен быть вставлен; его номер виден в диспетчере устройств, "
           "в разделе «Порты (COM и LPT)».";
}

}  // namespace

// The specific causes are tried first, and what is left over gets the system's own words with no
// advice.
std::string OpenFailureCause(const std::string& path, int error) {
    if (error == 0) return {};
    if (Missing(error)) return NoSuchPort(path);
    if (Held(error))
        return "Порт " + Shown(path) +
               " занят другой программой !\nWindows даёт порт только одной программе сразу. "
               "Закройте программу, которая с ним работает (терминал, программу другого "
               "прибора), и повторите.";
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_INVALID_HANDLE)
        return "Устройство " + Shown(path) + " не последовательный порт !";
    return "Порт " + Shown(path) + " не открывается: " + Words(error) + " !";
}

// There are no holders to look at here, so accessError decides alone, and 0 gives an empty text.
std::string PortProblem(const PortInfo& port) {
    return OpenFailureCause(port.path, port.accessError);
}

std::string ShortProblem(const PortInfo& port) {
    if (Missing(port.accessError)) return "нет такого порта";
    if (Held(port.accessError)) return "занят другой программой";
    if (port.accessError != 0) return Words(port.accessError);
    // Reached only without an error: a Bluetooth link that is missing or held says that instead.
    if (port.kind == PortKind::Bluetooth) return "порт Bluetooth";
    return {};
}

// With COM1, COM7 and COM9 present, COM7 is offered 2 and COM9 is offered 3; a further COM11 gets
// an empty slot because no number is left.
std::vector<std::optional<StableName>> SuggestStableNames(const std::vector<PortInfo>& ports) {
    bool taken[4] = {};
    for (const PortInfo& p : ports) {
        const int n = Number(p.path);
        // A port blocks its own number whatever its kind or error, so a Bluetooth link on COM2
        // keeps 2 from being offered. Numbers given through comNumbers are blocked as well.
        if (n >= 1 && n <= 3) taken[n] = true;
        for (int k : p.comNumbers)
            if (k >= 1 && k <= 3) taken[k] = true;
    }
    std::vector<std::optional<StableName>> names;
    for (const PortInfo& p : ports) {
        // Left out are ports that "COM 1" to "COM 3" can reach already, by number or through
        // comNumbers, and those that are missing. For them the loop below does not run and n stays
        // 0.
        const bool wanted = (p.kind == PortKind::Usb || p.kind == PortKind::Uart) &&
                            Number(p.path) > 3 && p.comNumbers.empty() && !Missing(p.accessError);
        int n = 0;
        for (int k = 1; k <= 3 && wanted && n == 0; ++k)
            if (!taken[k]) n = k;
        if (n == 0) {
            names.emplace_back();
            continue;
        }
        taken[n] = true;
        StableName name;
        name.comNumber = n;
        name.variable = "KEYDEC_COM" + std::to_string(n) + "=" + Shown(p.path);
        names.push_back(std::move(name));
    }
    return names;
}

// Offers two ways that stand alone: renumbering the port in Device Manager, or setting the
// variable and leaving its number as it is.
std::vector<std::string> StableNameAdvice(const StableName& name) {
    const std::string n = std::to_string(name.comNumber);
    return {"Чтобы этот порт был COM " + n + ", дайте ему номер COM" + n +
                " в диспетчере устройств (Порты (COM и LPT), свойства порта, «Параметры порта», "
                "«Дополнительно»)",
            "или задайте: set " + name.variable};
}

}  // namespace keydec::ports
