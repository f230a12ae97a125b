#pragma once
// The event-log window: one row per event record of the key image, rebuilt at every show,
// and the export of the table.

#include "app/shims/SkinControls.h"
#include "app/shims/SkinDialogs.h"
#include "app/shims/TAdvStringGrid.h"
#include "app/shims/TForm.h"
#include "app/shims/TbsSkinMainMenu.h"
#include "eventlog/EventSelection.h"

namespace keydec {

class TForm_Dat2 : public TForm {
public:
    TForm_Dat2();

    TbsSkinMainMenu bsSkinMainMenu1;
    TMenu* N1 = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* Word1 = nullptr;
    TMenuItem* Exel1 = nullptr;
    TMenuItem* HTML1 = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenu* NChoice = nullptr;         // the choice of records: a window of time, kinds
    TMenuItem* NChoose = nullptr;     // opens the dialog of the choice
    TMenuItem* NChooseAll = nullptr;  // the whole log again
    TAdvStringGrid AdvStringGrid_Dat2;
    TbsSkinScrollBar bsSkinScrollBar_V;
    TbsSkinScrollBar bsSkinScrollBar_H;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_txt;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_doc;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_xls;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_htm;
    TbsSkinInputDialog bsSkinInputDialog_Choice;
    TbsSkinMessage bsSkinMessage_Choice;
    // The records shown: every one while Choice is whole. A choice is kept over new key
    // images, as the windows keep the crane name.
    EventSelection Choice;

    void N4Click();
    void Word1Click();
    void Exel1Click();
    void HTML1Click();
    void N2Click();
    void NChooseClick();
    void NChooseAllClick();
    void bsSkinScrollBar_VChange();
    void bsSkinScrollBar_HChange();

protected:
    void FormShow() override;
    void FormClose() override;
    void AlignControls() override;

private:
    // A report of the window: the table as shown, or with a choice the citable extract.
    void Export(TbsSkinSaveDialog& dialog, ReportFormat format);
    void Rebuild();
};

extern TForm_Dat2* Form_Dat2;

}  // namespace keydec
