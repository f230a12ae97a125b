#pragma once
// The event-log window: one row per event record of the key image, rebuilt at every show,
// and the export of the table.

#include "SkinControls.h"
#include "SkinDialogs.h"
#include "TAdvStringGrid.h"
#include "TForm.h"
#include "TbsSkinMainMenu.h"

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
    TAdvStringGrid AdvStringGrid_Dat2;
    TbsSkinScrollBar bsSkinScrollBar_V;
    TbsSkinScrollBar bsSkinScrollBar_H;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_txt;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_doc;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_xls;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat2_htm;

    void N4Click();
    void Word1Click();
    void Exel1Click();
    void HTML1Click();
    void N2Click();
    void bsSkinScrollBar_VChange();
    void bsSkinScrollBar_HChange();

protected:
    void FormShow() override;
    void FormClose() override;
    void AlignControls() override;
};

extern TForm_Dat2* Form_Dat2;

}  // namespace keydec
