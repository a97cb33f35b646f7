#pragma once
// The one guard around every handler that Qt invokes: an uncaught error is
// shown in a modal error box and the program goes on. No exception may cross
// Qt's event loop.

#include "base/services.h"

#include <functional>

// Runs fn; on an error reports it and returns false.
bool Guarded(const std::function<void()> &fn);

// Runs a handler that Qt invoked for input, a timer or an accessibility
// request: guarded, or, when that happens during the wait of a synchronous
// playback, at the next message pump.
void RunHandler(const std::function<void()> &fn);

