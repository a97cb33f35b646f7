#pragma once
// The message pump and the wait of a synchronous playback (Qt).

#include "base/playloop.h"

// Handles every pending event once and returns.
void ProcessMessages();

// One pass over pending repaints, exposes and resizes, for the wait while a
// sound plays: user input, timers and accessibility requests stay pending,
// and a handler that anything else would run waits for the next
// ProcessMessages(), so that no second sound can start inside the first.
void ProcessPaintOnly();

// Whether the GUI thread is inside such a pass.
bool InPaintOnlyPass();

// ProcessMessages() inside this many others of the same play loop only
// repaints (see PlayLoop below).
inline constexpr int kMaxPumpsPerLoop = 3;
// How many ProcessMessages() are running now.
int PumpDepth();
