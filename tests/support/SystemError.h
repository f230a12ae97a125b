#pragma once
// System error codes that tests give the fault seams (fs::SetFileCallFault), in each
// system's own numbering: errno on Linux, GetLastError on Windows.

namespace keydec::test {

// "No space left on device" / "There is not enough space on the disk."
int DiskFullError();

}  // namespace keydec::test
