#pragma once
// The Win32 form of the file dialogs' filters.

#include <string>

namespace keydec {

// The common dialog's filter ("description\0pattern\0...\0\0") of a "description|pattern"
// filter, in UTF-16.
std::wstring Win32Filter(const std::string& filter);

}  // namespace keydec
