// The menus' entries, kept alike over every toolkit; the toolkit's side shows and opens them.

#include "app/shims/TbsSkinMainMenu.h"

namespace keydec {

TMenuItem::TMenuItem(TMenu& menu, std::string caption, std::function<void()> onClick, unsigned id)
    : menu_(menu), caption_(std::move(caption)), onClick_(std::move(onClick)), id_(id) {}

void TMenuItem::Trigger() {
    if (onClick_) onClick_();
}

TMenu* TbsSkinMainMenu::AddMenu(const std::string& caption) {
    menus_.push_back(std::make_unique<TMenu>(caption));
    Added(*menus_.back());
    return menus_.back().get();
}

TMenuItem* TbsSkinMainMenu::AddItem(TMenu* menu, const std::string& caption,
                                    std::function<void()> onClick) {
    if (!onClick) onClick = [] {};  // an item, not a separator, even without a handler
    menu->items_.push_back(
        std::make_unique<TMenuItem>(*menu, caption, std::move(onClick), nextId_++));
    Added(*menu, *menu->items_.back());
    return menu->items_.back().get();
}

TMenuItem* TbsSkinMainMenu::AddSeparator(TMenu* menu) {
    menu->items_.push_back(std::make_unique<TMenuItem>(*menu, "", nullptr, nextId_++));
    Added(*menu, *menu->items_.back());
    return menu->items_.back().get();
}

}  // namespace keydec
