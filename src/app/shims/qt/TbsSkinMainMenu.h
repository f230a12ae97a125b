#pragma once
// A window's menu bar, on a 30-pixel bar along the top of its client area.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <string>

namespace keydec {

// A menu of the bar and one of its entries (an item or a separator); trigger() runs an item.
using TMenu = QMenu;
using TMenuItem = QAction;

class TbsSkinMainMenu : public QMenuBar {
public:
    static constexpr int kBarHeight = 30;

    explicit TbsSkinMainMenu(QWidget* form);

    TMenu* AddMenu(const std::string& caption);
    TMenuItem* AddItem(TMenu* menu, const std::string& caption, std::function<void()> onClick);
    TMenuItem* AddSeparator(TMenu* menu) { return menu->addSeparator(); }
};

}  // namespace keydec
