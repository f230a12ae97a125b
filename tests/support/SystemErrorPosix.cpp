/*
 * Gives tests the errno value for a full disk, ENOSPC.
 */
#include <cerrno>

#include "tests/support/SystemError.h"

namespace keydec::test {

int DiskFullError() { return ENOSPC; }

}  // namespace keydec::test
