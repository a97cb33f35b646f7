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

#include <complex>
#include <cstdint>
#include <memory>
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

// The deconvolution in one buffer, for long recordings: the sweep's
// spectrum is kept (as single-precision complex numbers, half the memory),
// and each channel of a recording is transformed, divided and transformed
// back where it was read. Memory: the buffer (n doubles) and the spectrum
// (n/2 + 1 float pairs), n the transform's length.
class Deconvolver {
public:
    Deconvolver(int64_t recordingFrames, int64_t sweepFrames, const SweepBand &band);
    ~Deconvolver();
    Deconvolver(const Deconvolver &) = delete;
    Deconvolver &operator=(const Deconvolver &) = delete;

    // The transform's length n; index i of the response is time i (i < n/2)
    // or i - n.
    int64_t length() const;
    // Where the sweep and then each recording are put, from index 0.
    double *buffer();
    // The sweep is in buffer()[0, sweepFrames).
    void takeSweep();
    // The recording is in buffer()[0, recordingFrames); afterwards the
    // response is in buffer()[0, length()).
    void deconvolve();
    // A piece of the response transformed (unnormalised, as FFTW does) and
    // times this is the system's own spectrum (1 for the sweep by itself).
    double spectrumScale() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The impulse response of the system that made `recording` out of `sweep`
// (both at band.rate; the recording at least as long as the sweep).
ImpulseResponse Deconvolve(const std::vector<double> &recording, const std::vector<double> &sweep,
                           const SweepBand &band);

// The spectrum of x[0, count) (zero-padded to a length the transform likes,
// at least `minLength`): bins k·rate/length for k = 0 .. length/2.
struct Spectrum {
    std::vector<std::complex<double>> bins;
    double binHz = 1;
};
Spectrum Transform(const double *x, int64_t count, int64_t minLength, int32_t rate);
// The signal of n samples whose spectrum (n/2 + 1 bins) that is, normalised.
std::vector<double> Inverse(std::vector<std::complex<double>> bins, int64_t n);

// Where the linear response's main peak is, in samples from time 0 (a fraction
// from the parabola through the peak and its neighbours), and its sign.
struct Peak {
    double position = 0;
    double value = 0; // signed, at the sample of the peak
    bool inverted = false;
};
// Looked for in the first `searchSamples` (0: the first half) of the response.
Peak FindPeak(const ImpulseResponse &response, int64_t searchSamples = 0);
Peak FindPeak(const double *response, int64_t length, int64_t searchSamples);

// A length of at least n whose only factors are 2, 3 and 5: FFTW is fast there.
int64_t GoodLength(int64_t n);

} // namespace analysis
