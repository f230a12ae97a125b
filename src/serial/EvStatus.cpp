/*
 * Starts line-event dispatch only after the base holds event and dispatch.
 */
#include "serial/EvStatus.h"

namespace keydec {

TStatusEventThread::TStatusEventThread(loop::TEvent& Ready, std::function<void()> Dispatch)
    : TDispatchThread(Ready, std::move(Dispatch)) {
    Start();
}

}  // namespace keydec
