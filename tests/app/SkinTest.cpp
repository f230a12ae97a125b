// The style sheet takes its colours from the skin's table, as the Win32 shims do: it names no
// colour of its own, and every colour it names is in the table.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "QtSkin.h"

namespace keydec {
namespace {

TEST(SkinTest, TheStyleSheetTakesEveryColourFromTheTable) {
    QFile file(":/keydec/skin.qss");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(file.readAll());
    const QRegularExpression ownColour(R"(#[0-9a-fA-F]{3,8}\b|\b(silver|white|black|gray)\b)");
    EXPECT_FALSE(stored.contains(ownColour)) << stored.toStdString();

    const QString sheet = SkinStyleSheet(TbsCompressedStoredSkin{});
    EXPECT_FALSE(sheet.contains('@')) << "a name the table does not have";
    EXPECT_TRUE(sheet.contains("selection-background-color: #3f6da3;"));
    EXPECT_TRUE(sheet.contains("gridline-color: #c0c0c0;"));
}

}  // namespace
}  // namespace keydec
