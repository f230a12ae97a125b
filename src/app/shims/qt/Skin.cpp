/*
 * Sets Qt's Fusion style for the whole application and lays the skin's style sheet over it; needs
 * the application object.
 */
#include "app/shims/Skin.h"

#include <QApplication>

#include "QtSkin.h"

namespace keydec {

const SkinColours& TbsCompressedStoredSkin::Colours() const {
    static const SkinColours colours;
    return colours;
}

void TbsSkinData::SetCompressedStoredSkin(const TbsCompressedStoredSkin& skin) {
    QApplication::setStyle("Fusion");
    qApp->setStyleSheet(SkinStyleSheet(skin));
}

}  // namespace keydec
