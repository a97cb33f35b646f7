#pragma once
// A measurement: a recording of a played exponential sweep turned into the
// system's linear impulse response, its level and phase on a logarithmic
// grid, its harmonic distortion, its latency, polarity and signal-to-noise
// ratio.
//
// The exponential sweep separates the harmonics in time: the k-th harmonic's
// response lies L·ln k before the linear one, L = T / ln(F2/F1). Each
// response is cut out with a window of its own and transformed; a harmonic's
// level is its response at k·f over the linear response at f. The noise is
// measured halfway between the second harmonic and the linear response.

#include "analysis/wavreader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// The sweep that was played: F1, F2 and its length (without the silence
// after it), from its file's note or given.
struct SweepInfo {
    double f1 = 20;
    double f2 = 20000;
    int64_t frames = 0; // the sweep alone
    int32_t rate = 48000;
    // Its fades, at either end. A harmonic is made by the sweep at 1/k of
    // its frequency but measured against the sweep at its own, so it is
    // reported only where neither lies in a fade.
    int64_t fadeFrames = 0;
};

struct AnalysisSettings {
    int smoothing = 0;    // 1/smoothing octave; 0: none
    double windowMs = 0;  // the linear response gated this long after the peak; 0: not gated
};

struct ResponsePoint {
    double frequency = 0;
    double levelDb = 0;  // 0 dB: the recording equals the sweep
    double phaseDeg = 0; // the latency taken out
};

struct DistortionPoint {
    double frequency = 0;              // the exciting frequency
    std::optional<double> harmonicDb[4]; // H2 to H5 over the fundamental; none above F2 or under the noise
    std::optional<double> thdPercent;
};

struct ChannelResult {
    double latencySamples = 0;
    bool inverted = false;
    double snrDb = 0;
    double peakDbfs = -400;
    bool clipped = false;
    std::vector<float> impulse; // from time 0
    double spectrumScale = 1;   // the impulse transformed (as FFTW does) and times this: the response
    std::vector<ResponsePoint> response;
    std::vector<DistortionPoint> distortion;
};

// The logarithmic grid, 48 points per octave from F1 up to F2.
std::vector<double> Grid(double f1, double f2);

// The channels' levels before the work: a silent channel is refused by the
// caller before anything is computed.
std::vector<Samples::Level> Levels(Samples &recording);

// Analyses every channel of `recording` (at the sweep's rate, at least as
// long as it) against the first channel of `sweep`'s first sweepInfo.frames
// frames. Throws FileProblem when a file cannot be read.
std::vector<ChannelResult> Analyse(Samples &recording, Samples &sweep, const SweepInfo &sweepInfo,
                                   const AnalysisSettings &settings);

// Where a recording departs from what its own impulse response predicts: the
// sweep through the response, against the recording, in the sweep's band,
// in blocks of 20 ms over the time the sweep sounded (its fades and the
// band's edges left out). A dropout of the sound server (samples lost or
// doubled) leaves a block whose residual is near the recording's own level;
// noise and a room's decay stay far below it. The worst block's residual
// over the recording there, in dB.
double LargestDeparture(const std::vector<float> &recording, const std::vector<float> &sweep, const SweepInfo &sweepInfo,
                        const ChannelResult &result);

} // namespace analysis
