#pragma once
// What the Qt shims share behind their headers: the Qt widget behind each control, and the
// texts between UTF-8 and QString. Includes Qt: for the shims' .cpp files, their own tests and
// the screens program only.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QTableView>
#include <QWidget>
#include <string>

#include "app/shims/SkinControls.h"
#include "app/shims/TAdvStringGrid.h"
#include "app/shims/TForm.h"
#include "app/shims/TbsSkinListBox.h"
#include "app/shims/TbsSkinMainMenu.h"

namespace keydec {

inline QString QtText(const std::string& text) { return QString::fromStdString(text); }

// The widget of a control (its handle), typed as the control's kind of widget.
inline QWidget* QtWidget(const TControl& control) {
    return static_cast<QWidget*>(control.Handle());
}
inline QWidget& QtOf(const TForm& c) { return *QtWidget(c); }
inline QPushButton& QtOf(const TbsSkinButton& c) { return *static_cast<QPushButton*>(QtWidget(c)); }
inline QLabel& QtOf(const TbsSkinTextLabel& c) { return *static_cast<QLabel*>(QtWidget(c)); }
inline QComboBox& QtOf(const TbsSkinComboBox& c) { return *static_cast<QComboBox*>(QtWidget(c)); }
inline QProgressBar& QtOf(const TbsSkinGauge& c) {
    return *static_cast<QProgressBar*>(QtWidget(c));
}
inline QScrollBar& QtOf(const TbsSkinScrollBar& c) {
    return *static_cast<QScrollBar*>(QtWidget(c));
}
inline QTableView& QtOf(const TAdvStringGrid& c) { return *static_cast<QTableView*>(QtWidget(c)); }
inline QListWidget& QtOf(const TbsSkinListBox& c) {
    return *static_cast<QListWidget*>(QtWidget(c));
}
inline QMenuBar& QtOf(const TbsSkinMainMenu& c) { return *static_cast<QMenuBar*>(QtWidget(c)); }
inline QMenu& QtOf(const TMenu& m) { return *static_cast<QMenu*>(m.Handle()); }
inline QAction& QtOf(const TMenuItem& i) { return *static_cast<QAction*>(i.Handle()); }

// The widget a control of the form lies on.
inline QWidget* ParentWidget(const TForm* form) {
    return form != nullptr ? QtWidget(*form) : nullptr;
}

// Qt's own texts (file dialogs, input dialog) were found in Russian.
bool QtTextsInRussian();

// The makers of the controls' widgets: link a widget to its control.
struct ControlPeer {
    static void Attach(TControl& control, TForm* parent, QWidget* widget) {
        control.parent_ = parent;
        control.handle_ = widget;
    }
};

}  // namespace keydec
