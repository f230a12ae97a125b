/*
 * Gives tests the GetLastError value for a full disk, ERROR_DISK_FULL.
 */
#include <windows.h>

#include "tests/support/SystemError.h"

namespace keydec::test {

int DiskFullError() { return ERROR_DISK_FULL; }

}  // namespace keydec::test
