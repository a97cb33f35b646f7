#pragma once
// The generator's exponential frequency scale: slider positions 0 .. 10000 to
// whole hertz through 1 Hz, 440 Hz at the middle and 25000 Hz at the top.

#include <cstdint>

inline constexpr int kScaleMax = 10000;

struct FrequencyScale {
    long double exponent; // ln(24560/439) × (−1/440)
    long double gain;     // −192721/24121
    long double offset;   // gain + 1
};

// The constants, computed once as the window's creation does.
const FrequencyScale &Scale();

// Whole hertz (1 .. 25 000) at a slider position (0 .. 10 000).
long double FrequencyAt(int32_t position);

// The slider position after one step of a stepped sweep from `position` by
// `step` Hz (0 counts as 1), as the generator window's step procedure moves
// its slider: from the top back to the bottom, to the position of the
// frequency plus the step, or, below the slider's resolution, by the step
// itself; clamped to 0 .. 10 000. Raises PositionFor's errors.
int32_t SweepStep(int32_t position, int32_t step);

// The slider position of a frequency in Hz, before clamping to the slider's range.
// A frequency of −7 Hz or lower has none: InvalidOperationError. A result
// outside 32 bits: RangeError.
int32_t PositionFor(long double frequency);
