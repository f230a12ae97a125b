#include <QFile>

#include "QtSkin.h"

namespace keydec {

QString SkinStyleSheet(const TbsCompressedStoredSkin& /*skin*/) {
    QFile file(":/keydec/skin.qss");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace keydec
