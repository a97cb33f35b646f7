#pragma once
// analyse --plot: the response and the second and third harmonics against
// log frequency (20 Hz to 20 kHz), level in dB, as a PNG file, drawn and
// encoded here without a toolkit (quenlo-render loads no Qt): lines on a
// raster, labels in a small bitmap font, the image stored in uncompressed
// deflate blocks, which every PNG reader takes.

#include "analysis/measurement.h"

#include <string>

namespace renderkit {

std::string ResponsePng(const analysis::ChannelResult &result, int width = 900, int height = 540);

} // namespace renderkit
