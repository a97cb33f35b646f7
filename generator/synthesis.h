#pragma once
// Samples of the generator's wave shapes: sine, sawtooth, square and an
// overtone shape of a fundamental and six overtones. Every floating-point
// step is 80-bit extended precision in a fixed order, so that a tone, its
// plot and its file agree to the last bit.

#include <string>
#include <array>
#include <cstdint>

// The radio button that decides the shape; the buttons are tested in the
// order sine, sawtooth, square, and anything else is the overtone shape.
enum class Shape { Sine, Sawtooth, Square, Overtone };

// Weights of partials 1 to 7 (index 0 is the fundamental).
using Weights = std::array<int32_t, 7>;

// The overtone shape's weights, all 0 until the percentages are first read.
extern Weights PartialWeights;

// Reads the six overtone percentages into `weights`. A text that is not a
// whole 32-bit number is replaced by "0" in `texts` first. Raises the
// overflow or division-by-zero error, leaving the weights partly updated.
void ReadOvertoneWeights(std::array<std::string, 6> &texts, Weights &weights = PartialWeights);

long double SawtoothShape(long double t);

// One sample of the shape at argument x (frequency in Hz times frame index),
// about ±4000 at full weight.
int16_t GeneratorSample(Shape shape, const Weights &weights, long double x);

// GeneratorSample times 8; a range error outside -4096 .. 4095.
int16_t ScaledSample(Shape shape, const Weights &weights, long double x);

// The sum of the samples of p[0], p[1], ... up to the first argument 0; an
// argument equal to its predecessor reuses that sample.
int16_t ChordSample(Shape shape, const Weights &weights, const std::array<long double, 8> &p);

// The same two, bit for bit, with the sines in double precision wherever
// that cannot change a rounded result (the extended formula decides near a
// rounding tie). The plot's path.
int16_t GeneratorSampleFast(Shape shape, const Weights &weights, long double x);
int16_t ScaledSampleFast(Shape shape, const Weights &weights, long double x);

// ScaledSample(i * frequency) for i = 0 .. frames-1 (frequency in Hz, any
// value; frames 0 .. 1 217 394 × 441), bit for bit, without
// evaluating a sine per partial and sample where a whole frequency allows it.
// Raises the range error where the sample routine would.
void RenderScaledSamples(Shape shape, const Weights &weights, long double frequency, int32_t frames,
                         int16_t *out);

// ChordSample(f[0] × i, …, f[7] × i) for i = 0 .. frames-1, bit for bit
// (frequencies in Hz, the voices ending at the first 0).
void RenderChordSamples(Shape shape, const Weights &weights, const std::array<long double, 8> &f, int32_t frames,
                        int16_t *out);
