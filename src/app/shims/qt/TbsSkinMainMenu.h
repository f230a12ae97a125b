#pragma once
// A window's menu bar, on a 30-pixel bar along the top of its client area.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <string>

#include "QtControl.h"

namespace keydec {

using TMenu = QMenu;

// One entry of a menu: an item that runs its handler, or a separator.
class TMenuItem : public QAction {
public:
    TMenuItem(const QString& caption, QObject* parent) : QAction(caption, parent) {}
    std::string Caption() const { return text().toStdString(); }
    bool IsSeparator() const { return isSeparator(); }
    // As a choice by the user: runs the handler.
    void Trigger() { trigger(); }
};

class TbsSkinMainMenu : public TQtControl<QMenuBar> {
public:
    static constexpr int kBarHeight = 30;

    explicit TbsSkinMainMenu(QWidget* form);

    TMenu* AddMenu(const std::string& caption);
    TMenuItem* AddItem(TMenu* menu, const std::string& caption, std::function<void()> onClick);
    TMenuItem* AddSeparator(TMenu* menu);
};

}  // namespace keydec
