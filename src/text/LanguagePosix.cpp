/*
 * Reads the locale variables from the environment; an unset one arrives as a null pointer.
 */
#include <cstdlib>

#include "text/Language.h"
#include "text/Text.h"

namespace keydec::text {

bool UserLanguageIsRussian() {
    return RussianFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                             std::getenv("LANG"));
}

}  // namespace keydec::text
