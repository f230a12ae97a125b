#pragma once
// A skinned list of text lines to pick one from, with the events the windows use.

#include <QListWidget>
#include <functional>

namespace keydec {

class TbsSkinListBox : public QListWidget {
public:
    explicit TbsSkinListBox(QWidget* parent);

    void SetItems(const QStringList& items);
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index) { setCurrentRow(index); }
    int Count() const { return count(); }
    QString Item(int index) const;

    // The chosen line changed, by the user or the program.
    std::function<void()> OnClick;
    // A line was double-clicked or Enter pressed on it.
    std::function<void()> OnDblClick;
};

}  // namespace keydec
