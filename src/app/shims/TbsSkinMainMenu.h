#pragma once
// A window's menu bar, drawn on a 30-pixel strip along the top of its client area (never the
// system's menu bar, which would lie outside the client area the layouts are drawn for). A
// click on a menu's title opens its items as a popup menu below it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shims/TControl.h"

namespace keydec {

class TMenu;

// One entry of a menu: an item that runs its handler, or a separator.
class TMenuItem {
public:
    TMenuItem(TMenu& menu, std::string caption, std::function<void()> onClick, unsigned id);

    const std::string& Caption() const { return caption_; }
    bool IsSeparator() const { return !onClick_; }
    unsigned Id() const { return id_; }
    // As a choice by the user: runs the handler.
    void Trigger();

    // The toolkit's entry (a QAction* over Qt; none over Win32, which builds each popup anew).
    void* Handle() const { return handle_; }

private:
    friend class TbsSkinMainMenu;
    TMenu& menu_;
    std::string caption_;
    std::function<void()> onClick_;
    unsigned id_;
    void* handle_ = nullptr;
};

class TMenu {
public:
    explicit TMenu(std::string caption) : caption_(std::move(caption)) {}
    const std::string& Caption() const { return caption_; }
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }

    // The toolkit's menu (a QMenu* over Qt; none over Win32).
    void* Handle() const { return handle_; }

private:
    friend class TbsSkinMainMenu;
    std::string caption_;
    std::vector<std::unique_ptr<TMenuItem>> items_;
    void* handle_ = nullptr;
};

class TbsSkinMainMenu : public TControl {
public:
    static constexpr int kBarHeight = 30;

    explicit TbsSkinMainMenu(TForm* form);
    ~TbsSkinMainMenu() override;

    TMenu* AddMenu(const std::string& caption);
    TMenuItem* AddItem(TMenu* menu, const std::string& caption, std::function<void()> onClick);
    TMenuItem* AddSeparator(TMenu* menu);

    const std::vector<std::unique_ptr<TMenu>>& Menus() const { return menus_; }
    // Opens menu index below its title, as a click on it does, and runs the chosen item.
    void Popup(int index);

private:
    friend struct MenuBarPeer;  // the toolkit's bar: draws it and takes the clicks

    // The toolkit's side of a new menu or entry.
    void Added(TMenu& menu);
    void Added(TMenu& menu, TMenuItem& item);

    std::vector<std::unique_ptr<TMenu>> menus_;
    unsigned nextId_ = 1;
    int open_ = -1;  // the menu whose items are open
};

}  // namespace keydec
