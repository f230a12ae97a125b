#include "Skin.h"

#include <QApplication>
#include <QFile>

namespace keydec {

QString TbsCompressedStoredSkin::StyleSheet() const {
    QFile file(":/keydec/skin.qss");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

void TbsSkinData::SetCompressedStoredSkin(const TbsCompressedStoredSkin& skin) {
    QApplication::setStyle("Fusion");
    qApp->setStyleSheet(skin.StyleSheet());
}

}  // namespace keydec
