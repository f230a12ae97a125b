#include "app/shims/TbsSkinMainMenu.h"

namespace keydec {

TbsSkinMainMenu::TbsSkinMainMenu(QWidget* form) : QMenuBar(form) {
    setNativeMenuBar(false);  // inside the window, drawn with the skin
    setGeometry(0, 0, form->width(), kBarHeight);
}

QMenu* TbsSkinMainMenu::AddMenu(const QString& caption) { return addMenu(caption); }

QAction* TbsSkinMainMenu::AddItem(QMenu* menu, const QString& caption,
                                  std::function<void()> onClick) {
    QAction* action = menu->addAction(caption);
    connect(action, &QAction::triggered, this, [onClick = std::move(onClick)] { onClick(); });
    return action;
}

}  // namespace keydec
