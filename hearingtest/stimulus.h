#pragma once
// What one presentation of the hearing test plays: three pulses of the tone
// at its level, exact to the float (the test signals' sine with 20 ms fades),
// on the tested ear's channel; the other channel and the pauses silent; a
// catch trial all silent. Stereo 32-bit float frames.

#include "hearingtest/procedure.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace hearing {

inline constexpr int32_t kStimulusRate = 48000;

// The presentation's frames, kToneSpanMs long; throws std::logic_error for a
// level above the ceiling, which nothing may play.
std::vector<float> StimulusFrames(const Presentation &p, int ceilingDb, int32_t rate = kStimulusRate);

inline constexpr int kCalibrationDb = -30;
inline constexpr int kCalibrationHz = 1000;

// The calibration tone: 1 kHz at -30 dBFS, or the ceiling if that is lower,
// on both ears or on one. `seconds` of it; `fades` with 20 ms ramps at both
// ends, without them a whole number of periods that repeats seamlessly.
std::vector<float> CalibrationFrames(int ceilingDb, std::optional<Ear> ear, int seconds, bool fades,
                                     int32_t rate = kStimulusRate);

} // namespace hearing
