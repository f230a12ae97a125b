/*
 * Routes message boxes to one replaceable handler shared by the whole process. The mutex guards
 * only the exchange and the copying of that handler, and an empty one falls back to standard
 * error.
 */
#include "platform/loop/MessageBox.h"

#include <iostream>
#include <mutex>

namespace keydec::loop {
namespace {

std::mutex handlerMutex;
TMessageBoxHandler handler;

void WriteToStderr(const std::string& Text, const std::string& Caption, TMessageIcon) {
    std::cerr << Caption << ": " << Text << std::endl;
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    TMessageBoxHandler previous = std::move(handler);
    handler = std::move(Handler);
    return previous;
}

void ApplicationMessageBox(const std::string& Text, const std::string& Caption, TMessageIcon Icon) {
    TMessageBoxHandler current;
    {
        // Copying lets the handler run unlocked, so a modal box blocks no other caller and may
        // itself call SetMessageBoxHandler.
        std::lock_guard<std::mutex> lock(handlerMutex);
        current = handler;
    }
    if (current)
        current(Text, Caption, Icon);
    else
        WriteToStderr(Text, Caption, Icon);
}

}  // namespace keydec::loop
