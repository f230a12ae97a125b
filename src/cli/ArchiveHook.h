#pragma once
// The archive's part in `keydec read`.

#include <ostream>

#include "image/KeyImage.h"

namespace keydec::cli {

// Stores a successful read in the archive; a failure is a warning on `err`, nothing more.
void ArchiveDeviceRead(const KeyImage& image, std::ostream& err);

}  // namespace keydec::cli
