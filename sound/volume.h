#pragma once
// Output volume: a slider position 0..100 to a 16-bit level, applied to the
// left and right channel of the output.

#include <cstdint>

// 0..100 to 0..65535 (100 gives 65535); "Fehler bei Bereichsprüfung" outside.
uint16_t VolumeWord(int position);
// Left and right 16-bit levels for every later playback.
void SetOutputVolume(uint16_t left, uint16_t right);
