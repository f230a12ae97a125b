// A form that calls a Qt widget's own member on a control: the shims' controls are no Qt
// widgets, so there is no such member.
#include "app/U_main.h"

namespace keydec {

void FocusReadButton(TForm_Main& form) { form.bsSkinButton1.setFocus(); }

}  // namespace keydec
