/*
 * Builds a window's menu bar from Qt menus and actions, each tied to its menu or item object
 * through handle_. A menu has to be added before its items, as the item overload looks up the
 * popup made for the menu.
 */
#include "app/shims/TbsSkinMainMenu.h"

#include "QtShims.h"

namespace keydec {

TbsSkinMainMenu::TbsSkinMainMenu(TForm* form) {
    auto* bar = new QMenuBar(ParentWidget(form));
    ControlPeer::Attach(*this, form, bar);
    bar->setNativeMenuBar(false);  // inside the window, drawn with the skin
    bar->setGeometry(0, 0, form->ClientWidth(), kBarHeight);
}

// The bar's menus and actions go with its widget.
TbsSkinMainMenu::~TbsSkinMainMenu() = default;

void TbsSkinMainMenu::Added(TMenu& menu) {
    menu.handle_ = QtOf(*this).addMenu(QtText(menu.Caption()));
}

void TbsSkinMainMenu::Added(TMenu& menu, TMenuItem& item) {
    QMenu& popup = QtOf(menu);
    auto* action = new QAction(QtText(item.Caption()), &popup);
    item.handle_ = action;
    if (item.IsSeparator()) {
        action->setSeparator(true);
    } else {
        // The item is captured by reference, so it must keep its address as long as the action can
        // fire.
        QObject::connect(action, &QAction::triggered, action, [&item] { item.Trigger(); });
    }
    popup.addAction(action);
}

void TbsSkinMainMenu::Popup(int index) {
    if (index < 0 || index >= static_cast<int>(menus_.size())) return;
    QMenuBar& bar = QtOf(*this);
    QMenu& menu = QtOf(*menus_[static_cast<std::size_t>(index)]);
    // exec blocks until the menu closes; open_ names the open menu meanwhile and is -1 afterwards.
    open_ = index;
    const QRect title = bar.actionGeometry(menu.menuAction());
    menu.exec(bar.mapToGlobal(title.bottomLeft()));
    open_ = -1;
}

}  // namespace keydec
