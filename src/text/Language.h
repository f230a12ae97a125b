#pragma once
// The system's side of the choice of language: one file per system.

namespace keydec::text {

bool UserLanguageIsRussian();

}  // namespace keydec::text
