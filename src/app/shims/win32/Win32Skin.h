#pragma once
// The skin in effect over Win32, and its window font. No Windows header needed.

#include "app/shims/Skin.h"

namespace keydec {

// The colours TbsSkinData applied, and the window font (an HFONT; its bold form for headers).
const SkinColours& Skin();
void* SkinFont();
void* SkinBoldFont();

}  // namespace keydec
