/*
 * Lists the serial ports once, works out stable-name suggestions from that same list, and prints
 * both as text for a person or as JSON for a program. The two printers walk the ports and the
 * suggestions by a common index, so the two vectors must stay parallel. Whichever printer runs,
 * FinishOutput gives the exit status at the end.
 */
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ReadHelp.h"
#include "cli/TablePrint.h"
#include "ports/PortAdvice.h"
#include "ports/PortList.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"json", false}};

// These words go into the JSON between plain quotes, without JsonString, so they must need no
// escaping. With no default label, a compiler can warn when a new kind is left out of the switch.
const char* KindName(ports::PortKind kind) {
    switch (kind) {
        case ports::PortKind::Usb:
            return "usb";
        case ports::PortKind::Uart:
            return "uart";
        case ports::PortKind::Bluetooth:
            return "bluetooth";
        case ports::PortKind::Other:
            break;
    }
    return "other";
}

// The separator depends on whether text is still empty: {1, 3} gives "COM 1, COM 3", and no
// numbers give an empty string.
std::string ComList(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) text += (text.empty() ? "COM " : ", COM ") + std::to_string(n);
    return text;
}

// Writes one summary line per port, then indented lines with the cause of a problem and the
// stable-name advice. names must have an entry for each port, empty where there is no suggestion.
void PrintText(const std::vector<ports::PortInfo>& list,
               const std::vector<std::optional<ports::StableName>>& names, std::ostream& out) {
    if (list.empty()) out << "Последовательных портов в системе нет.\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ports::PortInfo& p = list[i];
        out << p.path;
        if (!p.byId.empty()) out << " (" << p.byId << ")";
        out << ": " << ports::Describe(p);
        if (!p.comNumbers.empty()) out << "; " << ComList(p.comNumbers);
        if (p.console) out << "; системная консоль";
        const std::string problem = ports::ShortProblem(p);
        if (p.kind == ports::PortKind::Bluetooth) {
            out << "; поиск УСИ его пропускает\n";  // not opened: that may wait for the far end
            continue;
        }
        // With accessError 0 two clauses follow: that the port can be opened, then that it is free
        // or, when it has holders, the short problem. With an access error and a problem text,
        // that text stands alone, since whether the port is free is not reported.
        out << "; " << (problem.empty() || p.accessError == 0 ? "можно открыть" : problem);
        if (p.accessError == 0) out << "; " << (p.holders.empty() ? "свободен" : problem);
        out << "\n";
        const std::string cause = ports::PortProblem(p);
        // Splits the cause at line ends to indent each line: for "a\nb", at goes 0, 2, npos and
        // two lines come out. An empty cause must skip the loop, or it would print a line of bare
        // spaces.
        for (std::size_t at = 0; !cause.empty() && at != std::string::npos;) {
            const std::size_t end = cause.find('\n', at);
            out << "    " << cause.substr(at, end == std::string::npos ? end : end - at) << "\n";
            at = end == std::string::npos ? end : end + 1;
        }
        if (const auto& name = names[i])
            for (const std::string& line : ports::StableNameAdvice(*name))
                out << "    " << line << "\n";
    }
}

// Each object carries the same keys whatever the port's kind, Bluetooth included; a missing
// suggestion is null rather than a left-out key. Text from the system goes through JsonString,
// while numbers and booleans are written bare.
void PrintJson(const std::vector<ports::PortInfo>& list,
               const std::vector<std::optional<ports::StableName>>& names, std::ostream& out) {
    out << "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ports::PortInfo& p = list[i];
        out << (i ? ",\n " : "\n ") << "{\"path\": " << JsonString(p.path)
            << ", \"by_id\": " << JsonString(p.byId) << ", \"kind\": \"" << KindName(p.kind)
            << "\", \"description\": " << JsonString(ports::Describe(p))
            << ", \"driver\": " << JsonString(p.driver) << ", \"uart\": " << JsonString(p.uartType)
            << ", \"vendor_id\": " << JsonString(p.vendorId)
            << ", \"product_id\": " << JsonString(p.productId)
            << ", \"manufacturer\": " << JsonString(p.manufacturer)
            << ", \"product\": " << JsonString(p.product)
            << ", \"serial\": " << JsonString(p.serial)
            << ", \"console\": " << (p.console ? "true" : "false") << ", \"com\": [";
        for (std::size_t k = 0; k < p.comNumbers.size(); ++k)
            out << (k ? ", " : "") << p.comNumbers[k];
        out << "], \"may_open\": " << (p.accessError == 0 ? "true" : "false")
            << ", \"group\": " << JsonString(p.group) << ", \"holders\": [";
        for (std::size_t k = 0; k < p.holders.size(); ++k)
            out << (k ? ", " : "") << "{\"pid\": " << p.holders[k].pid
                << ", \"name\": " << JsonString(p.holders[k].name) << "}";
        out << "], \"problem\": " << JsonString(ports::PortProblem(p)) << ", \"stable_name\": ";
        if (const auto& name = names[i])
            out << "{\"com\": " << name->comNumber
                << ", \"udev_rule\": " << JsonString(name->udevRule)
                << ", \"variable\": " << JsonString(name->variable) << "}";
        else
            out << "null";
        out << "}";
    }
    // An empty list closes as "[]" on one line; otherwise the bracket goes on a line of its own
    // after the last object.
    out << (list.empty() ? "]\n" : "\n]\n");
}

int RunPorts(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    // A value here means the run is already over, and it is the exit status to return.
    if (auto done = ParseCommandArgs(kPortsCommand, args, kOptions, 0, parsed, out, err))
        return *done;
    const auto list = ports::ListPorts();
    const auto names = ports::SuggestStableNames(list);
    if (parsed.Has("json"))
        PrintJson(list, names, out);
    else
        PrintText(list, names, out);
    return FinishOutput(out, err);
}

}  // namespace

const Command kPortsCommand = {
    "ports",
    "ports [--json]",
    kPortsHelp,
    RunPorts,
};

}  // namespace keydec::cli
