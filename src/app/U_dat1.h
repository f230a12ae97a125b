#pragma once
// The summary window: the summary table of the key image, the crane name and the signature
// typed in by the user, and the export of the table.

#include <optional>

#include "app/shims/SkinControls.h"
#include "app/shims/SkinDialogs.h"
#include "app/shims/TAdvStringGrid.h"
#include "app/shims/TForm.h"
#include "app/shims/TbsSkinMainMenu.h"
#include "summary/LifeUsed.h"

namespace keydec {

class TForm_Dat1 : public TForm {
public:
    TForm_Dat1();

    TbsSkinMainMenu bsSkinMainMenu1;
    TMenu* N1 = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* NPassport = nullptr;  // the passport groups, for the protocol
    TMenuItem* NCheck = nullptr;     // the plausibility check's remarks
    TMenuItem* N6 = nullptr;
    TMenuItem* N7 = nullptr;
    TMenu* N2 = nullptr;
    TMenuItem* N5 = nullptr;
    TMenuItem* Word1 = nullptr;
    TMenuItem* Exel1 = nullptr;
    TMenuItem* HTML1 = nullptr;
    TMenuItem* NProtocol = nullptr;  // the inspection protocol
    TAdvStringGrid AdvStringGrid_Dat1;
    TbsSkinScrollBar bsSkinScrollBar_V;
    TbsSkinScrollBar bsSkinScrollBar_H;
    TbsSkinInputDialog bsSkinInputDialog1;
    TbsSkinMessage bsSkinMessage_Check;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat1_txt;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat1_doc;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat1_xls;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat1_htm;
    TbsSkinSaveDialog bsSkinSaveDialog_Dat1_protocol;
    // The passport groups the protocol compares with; none until the user enters them.
    std::optional<PassportGroup> CraneGroup;
    std::optional<PassportGroup> MechanismGroup;

    void N3Click();
    void N4Click();
    void N7Click();
    void N5Click();
    void Word1Click();
    void Exel1Click();
    void HTML1Click();
    void NPassportClick();
    void NCheckClick();
    void NProtocolClick();
    void bsSkinScrollBar_VChange();
    void bsSkinScrollBar_HChange();

protected:
    void FormShow() override;
    void FormClose() override;
    void AlignControls() override;

private:
    // Opens the input dialog on row r's value, titled with its caption.
    void EditRow(int row);
    // Opens the input dialog on a passport group; false when the text was refused.
    bool EditGroup(LifeSubject subject, std::optional<PassportGroup>& group);
};

extern TForm_Dat1* Form_Dat1;

}  // namespace keydec
