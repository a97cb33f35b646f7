#pragma once
// What analyse and measure share: the names of the results, and the job
// that writes them (the impulse responses, the response and distortion
// tables) and says latency, polarity, signal-to-noise ratio and level.

#include "analysis/measurement.h"
#include "render/command.h"

#include <string>
#include <vector>

namespace renderkit {

// An impulse that stands less than this over the noise was not found.
inline constexpr double kFoundDb = 20;

// PREFIX-ir.wav, then each channel's response and distortion tables
// (PREFIX-response.csv, or PREFIX-1-response.csv and so on for several).
std::vector<std::string> ResultTargets(const std::string &prefix, int channels);
Job ResultJob(const std::vector<analysis::ChannelResult> &results, int32_t rate, const std::vector<std::string> &targets);

} // namespace renderkit
