#include "text/Language.h"

namespace keydec::text {

// The Windows build is made for Russian users: its texts are Russian whatever the system's
// display language.
bool UserLanguageIsRussian() { return true; }

}  // namespace keydec::text
