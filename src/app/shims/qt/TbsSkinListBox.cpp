/*
 * Shows text lines in a QListWidget and turns its signals into two callbacks. A change of the
 * current row, by the user or through SetItemIndex, runs OnClick, and activating a line runs
 * OnDblClick. The widget is also the context of both connections, so they end with it.
 */
#include "app/shims/TbsSkinListBox.h"

#include "QtShims.h"

namespace keydec {

TbsSkinListBox::TbsSkinListBox(TForm* parent) {
    auto* list = new QListWidget(ParentWidget(parent));
    ControlPeer::Attach(*this, parent, list);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int) {
        if (OnClick) OnClick();
    });
    QObject::connect(list, &QListWidget::itemActivated, list, [this](QListWidgetItem*) {
        if (OnDblClick) OnDblClick();
    });
}

void TbsSkinListBox::SetItems(const std::vector<std::string>& items) {
    QListWidget& list = QtOf(*this);
    // Clearing and refilling can move the current row; with the signals blocked, OnClick does not
    // run for that.
    const QSignalBlocker quiet(list);
    list.clear();
    for (const auto& line : items) list.addItem(QtText(line));
}

int TbsSkinListBox::ItemIndex() const { return QtOf(*this).currentRow(); }
void TbsSkinListBox::SetItemIndex(int index) { QtOf(*this).setCurrentRow(index); }
int TbsSkinListBox::Count() const { return QtOf(*this).count(); }

std::string TbsSkinListBox::Item(int index) const {
    const QListWidgetItem* line = QtOf(*this).item(index);
    // An index without a line gives a null item, answered with an empty text.
    return line ? line->text().toStdString() : std::string();
}

void TbsSkinListBox::SetItem(int index, const std::string& text) {
    if (QListWidgetItem* line = QtOf(*this).item(index)) line->setText(QtText(text));
}

}  // namespace keydec
