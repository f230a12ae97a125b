#pragma once
// A skinned list of text lines to pick one from, with the events the windows use.

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "QtControl.h"

namespace keydec {

class TbsSkinListBox : public TQtControl<QListWidget> {
public:
    explicit TbsSkinListBox(QWidget* parent);

    // Replaces the lines; no event.
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index) { setCurrentRow(index); }
    int Count() const { return count(); }
    std::string Item(int index) const;
    void SetItem(int index, const std::string& text);  // keeps the chosen line

    // The chosen line changed, by the user or the program.
    std::function<void()> OnClick;
    // A line was double-clicked or Enter pressed on it.
    std::function<void()> OnDblClick;
};

}  // namespace keydec
