#pragma once
// A skinned list of text lines to pick one from, with the events the windows use.

#include <functional>
#include <string>
#include <vector>

#include "app/shims/TControl.h"

namespace keydec {

class TbsSkinListBox : public TControl {
public:
    explicit TbsSkinListBox(TForm* parent);

    // Replaces the lines; no event.
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const;
    void SetItemIndex(int index);  // raises OnClick when the chosen line changes
    int Count() const;
    std::string Item(int index) const;
    void SetItem(int index, const std::string& text);  // keeps the chosen line

    // The chosen line changed, by the user or the program.
    std::function<void()> OnClick;
    // A line was double-clicked or Enter pressed on it.
    std::function<void()> OnDblClick;
};

}  // namespace keydec
