/*
 * Answers the console questions with isatty and the C locale; output needs no setup here.
 */
#include <unistd.h>

#include <clocale>

#include "platform/console/Console.h"

namespace keydec::console {

void UseUtf8Output() {}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }
bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

std::string UserDecimalSeparator() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the next setlocale call may overwrite the string that current points to.
    const std::string saved = current ? current : "C";
    std::string separator = ".";
    if (std::setlocale(LC_NUMERIC, "")) {
        const char* point = std::localeconv()->decimal_point;
        if (point && *point) separator = point;
    }
    // Comes after separator has its own copy, since this call may change what localeconv returned.
    std::setlocale(LC_NUMERIC, saved.c_str());
    return separator;
}

}  // namespace keydec::console
