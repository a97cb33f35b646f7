#pragma once
// The auto-repeats of a held key while a sound plays. Input waits while a
// sound plays; a held key meanwhile queues a repeat every few tens of
// milliseconds, and each would start one more tone afterwards (a second's
// hold of ↓ in the pitch grid played twelve tones). As on the classic
// platform, where a busy program gets one key-down for them all, the repeats
// generated before the last sound ended are dropped: a key held on plays
// again with its next repeat, a key released during the tone is not replayed.

// Installs the filter on the application, once.
void CollapseKeyRepeatsDuringSounds();
