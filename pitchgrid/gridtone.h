#pragma once
// The grid engine: a pure sine tone (or a chord of up to eight sines) with
// 500-frame fades and a silent last frame, played, and played again while
// the pitch grid's hold box is ticked.

#include <array>
#include <cstdint>
#include <functional>

#include "sound/waveimage.h"

// One voice at phase product x (frame index × frequency): about ±4000.
int16_t SineSample(double x);

// The voices summed up to the first x that is 0; an x equal to its
// predecessor reuses that voice's value.
int16_t SineChordSample(const std::array<double, 8> &x);

// The image: header, frames 0 .. n-2 faded in and out, frame n-1 silent.
// Overflow-checked before anything is allocated.
// Frequencies in Hz (voices end at the first 0); 0..1 217 394 hundredths.
WaveImage RenderGridChord(Hundredths hundredths, const std::array<double, 8> &f);

// Frames first .. first+count-1 of RenderGridChord(hundredths, f), bit for
// bit, as an image of their own (its header declares just them; fewer at the
// end). Renders a long tone piece by piece in little memory.
WaveImage RenderGridPiece(Hundredths hundredths, const std::array<double, 8> &f, int32_t first, int32_t count);

// Plays the chord, then pumps messages, while `holding` says so.
// Frequencies in Hz; 0..1 217 394 hundredths (the window's milliseconds / 10).
void PlayGridChord(Hundredths hundredths, const std::array<double, 8> &f, const std::function<bool()> &holding);

// One frequency in Hz in all eight voices; 0..1 217 394 hundredths.
void PlayGridTone(Hundredths hundredths, double frequency, const std::function<bool()> &holding);
