#include "TbsSkinMainMenu.h"

namespace keydec {

TbsSkinMainMenu::TbsSkinMainMenu(QWidget* form) : TQtControl(form) {
    setNativeMenuBar(false);  // inside the window, drawn with the skin
    setGeometry(0, 0, form->width(), kBarHeight);
}

TMenu* TbsSkinMainMenu::AddMenu(const std::string& caption) {
    return addMenu(QString::fromStdString(caption));
}

TMenuItem* TbsSkinMainMenu::AddItem(TMenu* menu, const std::string& caption,
                                    std::function<void()> onClick) {
    auto* item = new TMenuItem(QString::fromStdString(caption), menu);
    menu->addAction(item);
    connect(item, &QAction::triggered, this, [onClick = std::move(onClick)] { onClick(); });
    return item;
}

TMenuItem* TbsSkinMainMenu::AddSeparator(TMenu* menu) {
    auto* item = new TMenuItem(QString(), menu);
    item->setSeparator(true);
    menu->addAction(item);
    return item;
}

}  // namespace keydec
