#pragma once
// The skin as Qt applies it: the program's style sheet.

#include <QString>

#include "app/shims/Skin.h"

namespace keydec {

// The style sheet, uncompressed from the program's resources, with the skin's colours filled in.
QString SkinStyleSheet(const TbsCompressedStoredSkin& skin);

}  // namespace keydec
