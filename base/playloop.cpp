/*
 * Counts the living PlayLoop objects and keeps the time the last sound ended, in plain globals
 * meant for one thread.
 */
#include "base/playloop.h"

#include <chrono>

namespace {
int g_playLoopDepth = 0;
int64_t g_soundEndedAt = 0;
} // namespace

PlayLoop::PlayLoop() { ++g_playLoopDepth; }
PlayLoop::~PlayLoop() { --g_playLoopDepth; }
int PlayLoopDepth() { return g_playLoopDepth; }
// With a limit of 2, depths 0 and 1 may start another loop.
bool MayStartPlayLoop() { return g_playLoopDepth < kMaxPlayNesting; }

void NoteSoundEnded()
{
    g_soundEndedAt =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t SoundEndedAtMicroseconds() { return g_soundEndedAt; }
