#pragma once
// The message pump: handles every pending event once and returns.

void ProcessMessages();

// Keeps windows repainting while the GUI thread waits for a sound, with user
// input left queued for the next ProcessMessages().
void ProcessPaintOnly();
