/*
 * Passes QListWidget's signals on to OnClick and OnDblClick, which are read at the time of the
 * signal, so they may be set after construction.
 */
#include "app/shims/TbsSkinListBox.h"

namespace keydec {

TbsSkinListBox::TbsSkinListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (OnClick) OnClick();
    });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem*) {
        if (OnDblClick) OnDblClick();
    });
}

void TbsSkinListBox::SetItems(const QStringList& items) {
    // clear() and addItems() can change the current row, which would otherwise raise OnClick.
    const QSignalBlocker quiet(this);
    clear();
    addItems(items);
}

QString TbsSkinListBox::Item(int index) const {
    const QListWidgetItem* line = item(index);
    return line ? line->text() : QString();
}

}  // namespace keydec
