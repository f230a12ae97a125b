#pragma once

#include "image/KeyImage.h"

namespace keydec {

// The bundled sample key (samples/demo.512): a 25 t crane limiter read on 21 May after about
// eleven weeks of work, with a few hundred events, some overloads and a sensor fault. The
// same every time it is made.
KeyImage MakeDemoKey();

// The same limiter read again four weeks later (18 June): higher counters and six more
// events, two of them overloads.
KeyImage MakeLaterDemoKey();

}  // namespace keydec
