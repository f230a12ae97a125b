#pragma once
// A window's menu bar, on a 30-pixel bar along the top of its client area.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>

namespace keydec {

class TbsSkinMainMenu : public QMenuBar {
public:
    static constexpr int kBarHeight = 30;

    explicit TbsSkinMainMenu(QWidget* form);

    QMenu* AddMenu(const QString& caption);
    QAction* AddItem(QMenu* menu, const QString& caption, std::function<void()> onClick);
    QAction* AddSeparator(QMenu* menu) { return menu->addSeparator(); }
};

}  // namespace keydec
