#pragma once
// The message pump, the wait of a synchronous playback, and how deep play
// loops nest.

#include <cstdint>

// Handles every pending event once and returns.
void ProcessMessages();

// One pass over pending repaints, exposes and resizes, for the wait while a
// sound plays: user input, timers and accessibility requests stay pending,
// and a handler that anything else would run waits for the next
// ProcessMessages(), so that no second sound can start inside the first.
void ProcessPaintOnly();

// Whether the GUI thread is inside such a pass.
bool InPaintOnlyPass();

// Play loops inside one another at most (see PlayLoop below).
inline constexpr int kMaxPlayNesting = 2;

// ProcessMessages() inside this many others of the same play loop only
// repaints (see PlayLoop below).
inline constexpr int kMaxPumpsPerLoop = 3;
// How many ProcessMessages() are running now.
int PumpDepth();

// Play loops that run inside one another: a handler that plays, run by the
// pump inside the play loop of another. The documented cases need one level
// of nesting (a click during "dauernd" starts the next loop inside the
// running one); a handler that would go deeper only changes the controls,
// and the running loop plays what they say. So no input, however much of it
// is queued, can nest loops without limit.
class PlayLoop {
public:
    PlayLoop();
    ~PlayLoop();
    PlayLoop(const PlayLoop &) = delete;
    PlayLoop &operator=(const PlayLoop &) = delete;
};
// How many play loops are running now.
int PlayLoopDepth();
// Whether a handler may start a play loop here.
bool MayStartPlayLoop();

// When the last synchronous sound ended, in microseconds of the steady
// clock (0: none yet). Input generated before it waited for that sound.
void NoteSoundEnded();
int64_t SoundEndedAtMicroseconds();
