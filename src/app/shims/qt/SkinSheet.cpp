/*
 * Builds the style sheet from the resource by replacing each @name@ with the skin's colour; if the
 * resource cannot be opened, the sheet is empty.
 */
#include <QFile>

#include "QtSkin.h"

namespace keydec {

QString SkinStyleSheet(const TbsCompressedStoredSkin& skin) {
    QFile file(":/keydec/skin.qss");
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString sheet = QString::fromUtf8(file.readAll());
    const SkinColours& colours = skin.Colours();
    for (const SkinColourName& entry : kSkinColourNames) {
        const QString name =
            QLatin1Char('@') +
            QString::fromLatin1(entry.name.data(), static_cast<qsizetype>(entry.name.size())) +
            QLatin1Char('@');
        // Zero padding keeps six digits: 0x00FF80 gives "#00ff80".
        const QString rgb =
            QStringLiteral("#%1").arg(colours.*entry.colour, 6, 16, QLatin1Char('0'));
        sheet.replace(name, rgb);
    }
    return sheet;
}

}  // namespace keydec
