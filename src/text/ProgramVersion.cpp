/*
 * Gives callers KEYDEC_VERSION as a view, so its text must outlive them.
 */
#include "text/ProgramVersion.h"

namespace keydec {

std::string_view ProgramVersion() { return KEYDEC_VERSION; }

}  // namespace keydec
