// The same way of building, through the shims' interface only: this one compiles, so the two
// others fail for what they call, not for the way they are built.
#include "app/U_main.h"

namespace keydec {

void HintReadButton(TForm_Main& form) { form.bsSkinButton1.SetHint(form.Caption()); }

}  // namespace keydec
