#pragma once
// A recording of a played sweep, deconvolved by the sweep: the system's
// impulse response, where it starts (the latency, to a fraction of a sample)
// and which way it points (its polarity).
//
// The recording's spectrum is divided by the sweep's own, regularised outside
// the band the sweep excites, so that the result carries neither the sweep's
// fades nor its level: wherever the sweep excites, the level is the system's
// own, and a recording equal to the sweep gives an impulse of height 1 at
// time 0. An exponential sweep's harmonics land before time 0, that is at the
// end of the (circular) response.

#include <cstdint>
#include <vector>

namespace analysis {

// The band the sweep excites, in Hz, and its rate.
struct SweepBand {
    double f1 = 20;
    double f2 = 20000;
    int32_t rate = 48000;
};

struct ImpulseResponse {
    // Circular: index 0 is time 0; the last samples are negative times.
    std::vector<double> samples;
    int32_t rate = 48000;
};

// The impulse response of the system that made `recording` out of `sweep`
// (both at band.rate; the recording at least as long as the sweep).
ImpulseResponse Deconvolve(const std::vector<double> &recording, const std::vector<double> &sweep,
                           const SweepBand &band);

// Where the linear response's main peak is, in samples from time 0 (a fraction
// from the parabola through the peak and its neighbours), and its sign.
struct Peak {
    double position = 0;
    double value = 0; // signed, at the sample of the peak
    bool inverted = false;
};
// Looked for in the first `searchSamples` (0: the first half) of the response.
Peak FindPeak(const ImpulseResponse &response, int64_t searchSamples = 0);

} // namespace analysis
