#pragma once
// The archive's part in `keydec read`.

#include <ostream>

#include "archive/ArchiveSystem.h"
#include "image/KeyImage.h"

namespace keydec::cli {

// Stores a successful read in the archive, once its image is written; a failure is a warning
// on `err` with its reason, nothing more. A lock held by another is waited for a few seconds,
// and `err` says so.
void ArchiveDeviceRead(const KeyImage& image, std::ostream& err);

// A wait for the archive's lock that tells `err` when it begins.
archive::LockWait TerminalWait(std::ostream& err);

}  // namespace keydec::cli
