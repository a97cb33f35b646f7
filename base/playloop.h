#pragma once
// How deep play loops nest, and when the last synchronous sound ended: the
// bookkeeping that the engines' play loops and the windows' message pump
// share.

#include <cstdint>

// Play loops inside one another at most (see PlayLoop below).
inline constexpr int kMaxPlayNesting = 2;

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
