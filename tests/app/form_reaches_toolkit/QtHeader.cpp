// A form that includes Qt to reach the widget behind its window: the forms are compiled
// without Qt's include path, so this stops at the include.
#include <QWidget>

#include "app/U_main.h"

namespace keydec {

void RaiseMainWindow(TForm_Main& form) { static_cast<QWidget*>(form.Handle())->raise(); }

}  // namespace keydec
