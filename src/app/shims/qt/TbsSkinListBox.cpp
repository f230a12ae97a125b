#include "TbsSkinListBox.h"

namespace keydec {

TbsSkinListBox::TbsSkinListBox(QWidget* parent) : TQtControl(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (OnClick) OnClick();
    });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem*) {
        if (OnDblClick) OnDblClick();
    });
}

void TbsSkinListBox::SetItems(const std::vector<std::string>& items) {
    const QSignalBlocker quiet(this);
    clear();
    for (const auto& line : items) addItem(QtText(line));
}

std::string TbsSkinListBox::Item(int index) const {
    const QListWidgetItem* line = item(index);
    return line ? line->text().toStdString() : std::string();
}

void TbsSkinListBox::SetItem(int index, const std::string& text) {
    if (QListWidgetItem* line = item(index)) line->setText(QtText(text));
}

}  // namespace keydec
