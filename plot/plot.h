#pragma once
// The drawing of the tone that is set: a grid on pale cyan, a centre line, a
// caption with frequency and period, and the waveform normalised to its peak.

#include "generator/synthesis.h"

#include <QImage>
#include <vector>

// One sample per image column, kept for the life of the program; grown, never
// shrunk, so that ordinary redraws allocate nothing.
extern std::vector<long double> PlotSamples;

// "f = 440 Hz   T = 2,273 ms", with the user's decimal separator.
QString PlotCaption(long double frequency);

// Clears the image and draws the grid, the centre line and, for a frequency
// above 0, the caption (and the warning above 8000 Hz).
void DrawPlotFrame(QImage &image, long double frequency);

// What a redraw reads besides the frequency.
struct PlotSettings {
    int32_t horizontal; // "Maßstab" waagerecht: eighths of a sample period per column
    int32_t vertical;   // "Maßstab" senkrecht
    int32_t amplitude;  // the amplitude slider, 0 .. 100
    Shape shape;
    const Weights *weights;
};

// Draws the frame and the curve. An overflow in the vertical scale raises
// before anything is drawn; a range error from the samples leaves the frame.
void DrawWaveform(QImage &image, long double frequency, const PlotSettings &settings);
