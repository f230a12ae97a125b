#pragma once
// The look shared by all windows, window font included: a style sheet stored compressed in
// the program. TbsSkinData applies the stored skin to the whole application once; every
// window, dialog and message box created afterwards is drawn with it.

#include <QString>

namespace keydec {

class TbsCompressedStoredSkin {
public:
    // The style sheet, uncompressed from the program's resources.
    QString StyleSheet() const;
};

class TbsSkinData {
public:
    void SetCompressedStoredSkin(const TbsCompressedStoredSkin& skin);
};

}  // namespace keydec
