/*
 * Starts a dispatch worker once its base holds event and dispatch.
 */
#include "serial/EvRead.h"

namespace keydec {

TReadEventThread::TReadEventThread(loop::TEvent& Ready, std::function<void()> Dispatch)
    : TDispatchThread(Ready, std::move(Dispatch)) {
    Start();
}

}  // namespace keydec
