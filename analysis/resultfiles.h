#pragma once
// A measurement's results as files: the impulse responses as a WAV file of
// 32-bit floats (a channel each), the response and the distortion as CSV
// tables (frequency_hz,level_db,phase_deg and
// frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_percent; a harmonic not found is
// an empty field), and a response table read back.

#include "analysis/measurement.h"

#include <optional>
#include <string>
#include <vector>

namespace analysis {

std::string ImpulseWav(const std::vector<ChannelResult> &results, int32_t rate);
std::string ResponseCsv(const ChannelResult &result);
std::string DistortionCsv(const ChannelResult &result);
// The rows of a response table; none when the text is not one.
std::optional<std::vector<ResponsePoint>> ParseResponseCsv(const std::string &text);

} // namespace analysis
