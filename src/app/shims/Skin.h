#pragma once
// The look shared by all windows: the skin's colours (SkinColours.h) and window font, the
// same on both systems. TbsSkinData applies the stored skin to the whole application once;
// every window, dialog and message box created afterwards is drawn with it.

#include "app/shims/SkinColours.h"

namespace keydec {

class TbsCompressedStoredSkin {
public:
    const SkinColours& Colours() const;
};

class TbsSkinData {
public:
    void SetCompressedStoredSkin(const TbsCompressedStoredSkin& skin);
};

}  // namespace keydec
