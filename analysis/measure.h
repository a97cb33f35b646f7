#pragma once
// One measurement from start to end: the exponential sweep made (50 ms
// fades, a quarter of a shorter sweep; a second of silence after it for the
// room's decay), played and recorded through a MeasuringDevice, the
// recording checked (clipped, the sweep not in it, a dropout of the server:
// refused, saying what to change) and analysed. The caller keeps the level
// under its ceiling.
//
// A dropout shows as a hole (the recording falls silent, sample for sample,
// while the sweep sounds) or as a stretch that its own impulse response
// does not predict (samples lost or doubled in a way that is not a clean
// shift). A clean shift of the recording looks like a reflection and is not
// told apart.

#include "analysis/measurement.h"
#include "sound/measuring.h"

#include <atomic>
#include <string>
#include <vector>

namespace analysis {

struct MeasureSettings {
    double f1 = 20, f2 = 20000;
    double seconds = 10;
    double levelDb = -12; // the sweep's peak, dBFS
    int32_t rate = 48000;
    std::string sink, source; // empty: the server's defaults
};

struct MeasureOutcome {
    bool ok = false;
    std::string german, english; // why not
    std::vector<float> sweep, recorded;
    SweepInfo sweepInfo;
    double fadeMs = 0;
    std::vector<ChannelResult> results; // one: the input's first channel
};

MeasureOutcome Measure(MeasuringDevice &device, const MeasureSettings &settings, const std::atomic<bool> *stop = nullptr);

} // namespace analysis
