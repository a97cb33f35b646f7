/*
 * Turns a recording of a played sweep into an impulse response by regularised division of spectra,
 * and supplies the smaller helpers for spectra, peaks and lengths. A Deconvolver works in one
 * buffer: the sweep goes in first and takeSweep() keeps its spectrum and scale, then each
 * recording goes in and deconvolve() overwrites it with its response. That order matters, because
 * deconvolve() divides by what takeSweep() stored. The free functions Transform() and Inverse()
 * make a plan for each call, and FindPeak() reads a finished response without changing it.
 */
#include "analysis/deconvolution.h"

#include "analysis/largefft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

namespace analysis {

namespace {

// Owns FFTW's memory, which its plans want aligned.
template <typename T>
struct FftwBuffer {
    // At least one element is asked for, so a null pointer means failure and not an empty request.
    // The memory starts uninitialised.
    explicit FftwBuffer(size_t n) : data(static_cast<T *>(fftw_malloc(sizeof(T) * std::max<size_t>(n, 1))))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~FftwBuffer() { fftw_free(data); }
    // A copy would free the same memory twice.
    FftwBuffer(const FftwBuffer &) = delete;
    FftwBuffer &operator=(const FftwBuffer &) = delete;
    T *data;
};

// Takes over the plan and destroys it at the end of the scope. A null plan throws before there is
// anything to destroy.
struct Plan {
    explicit Plan(fftw_plan p) : plan(p)
    {
        if (!plan)
            throw std::runtime_error("no FFT plan");
    }
    ~Plan() { fftw_destroy_plan(plan); }
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    void run() const { fftw_execute(plan); }
    fftw_plan plan;
};

// The regularisation's weight at frequency f: 0 inside the band, 1 outside,
// a raised cosine over a third of an octave at each edge (in log frequency).
double OutOfBand(double f, const SweepBand &band)
{
    const double low = std::min(band.f1, band.f2), high = std::max(band.f1, band.f2);
    const double third = std::log2(std::pow(2.0, 1.0 / 3.0));
    auto ramp = [third](double octavesOut) {
        if (octavesOut <= 0)
            return 0.0;
        if (octavesOut >= third)
            return 1.0;
        return 0.5 - 0.5 * std::cos(M_PI * octavesOut / third);
    };
    // Zero has no logarithm; it counts as fully outside.
    if (f <= 0)
        return 1;
    // The distance in octaves is positive on one side at most, so the larger ramp is the one that
    // applies. With f1 = 20, f = 17.8 lies a sixth of an octave below, half of the ramp, and gives
    // 0.5.
    return std::max(ramp(std::log2(low / f)), ramp(std::log2(f / high)));
}

} // namespace


// Tries each length upwards, dividing out 2, 3 and 5 until 1 is left: 13 fails, 14 leaves 7, 15 is
// returned. Anything below 2 gives 2.
int64_t GoodLength(int64_t n)
{
    for (int64_t m = std::max<int64_t>(n, 2);; ++m) {
        int64_t r = m;
        for (int64_t p : {2, 3, 5})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

struct Deconvolver::Impl {
    Impl(int64_t recording, int64_t sweep, const SweepBand &b)
        // Long enough that the recording's end does not wrap onto its start.
        : band(b), n(LargeRealFft::GoodLength(recording + sweep)), recordingFrames(recording), sweepFrames(sweep),
          work(size_t(n + 2)), fft(n, work.data), sweepSpectrum(size_t(fft.bins()))
    {
    }
    std::complex<double> *spectrum() { return fft.bins(work.data); }
    // H = Y·X* / (|X|² + ε): ε far below the sweep's energy where it
    // excites, as large as its strongest outside.
    double epsilon(int64_t position) const
    {
        const double f = double(fft.binAt(position)) * band.rate / double(n);
        const double out = f >= band.f1 && f <= band.f2 ? 0.0 : OutOfBand(f, band);
        return inBand + out * (outOfBand - inBand);
    }

    // Members are initialised in this order: n sizes work, work gives fft its memory, and fft
    // gives the number of bins. Destruction runs backwards, so the plans go before the buffer they
    // point into.
    SweepBand band;
    int64_t n;
    int64_t recordingFrames, sweepFrames;
    FftwBuffer<double> work;
    LargeRealFft fft;
    std::vector<std::complex<float>> sweepSpectrum; // in the transform's order
    double inBand = 0, outOfBand = 1;
    double self = 1;
};

Deconvolver::Deconvolver(int64_t recordingFrames, int64_t sweepFrames, const SweepBand &band)
{
    if (sweepFrames < 1 || recordingFrames < sweepFrames)
        throw std::invalid_argument("the recording is shorter than the sweep");
    d = std::make_unique<Impl>(recordingFrames, sweepFrames, band);
}
Deconvolver::~Deconvolver() = default;
int64_t Deconvolver::length() const { return d->n; }
double *Deconvolver::buffer() { return d->work.data; }
// The response carries a factor n from the inverse and was divided by self, so self/n undoes both.
double Deconvolver::spectrumScale() const { return d->self / double(d->n); }

void Deconvolver::takeSweep()
{
    // Clears up to n + 2, since the memory is uninitialised at first and may hold an earlier
    // result later.
    std::fill(d->work.data + d->sweepFrames, d->work.data + d->n + 2, 0.0);
    d->fft.forward();
    const std::complex<double> *x = d->spectrum();
    const auto bins = d->fft.bins();
    double strongest = 0;
    for (int64_t p = 0; p < bins; ++p)
        strongest = std::max(strongest, std::norm(x[p]));
    // Both levels must be set before the loop below, which calls epsilon().
    d->inBand = strongest * 1e-10;
    d->outOfBand = strongest;
    // The sweep deconvolved by itself is an impulse limited to the band; its
    // height, the mean of its spectrum, scales the response to 1 for it.
    double self = 0;
    for (int64_t p = 0; p < bins; ++p) {
        // The power is taken from the rounded value, the same one deconvolve() divides by, so that
        // self matches that division.
        const auto xp = std::complex<float>(x[p]);
        d->sweepSpectrum[size_t(p)] = xp;
        const double power = std::norm(std::complex<double>(xp));
        const int64_t k = d->fft.binAt(p);
        // Half a spectrum is stored, so a bin stands for its mirror image too, except 0 and n/2,
        // which have none. For n = 8 the weights are 1, 2, 2, 2, 1, which add up to 8.
        self += (k == 0 || 2 * k == d->n ? 1.0 : 2.0) * power / (power + d->epsilon(p));
    }
    d->self = self;
}

// Leaves sweepSpectrum and self untouched, so one takeSweep() serves any number of channels. The
// recording in the buffer is lost.
void Deconvolver::deconvolve()
{
    std::fill(d->work.data + d->recordingFrames, d->work.data + d->n + 2, 0.0);
    d->fft.forward();
    std::complex<double> *y = d->spectrum();
    const auto bins = d->fft.bins();
    for (int64_t p = 0; p < bins; ++p) {
        const std::complex<double> xp(d->sweepSpectrum[size_t(p)]);
        y[p] = y[p] * std::conj(xp) / (std::norm(xp) + d->epsilon(p));
    }
    d->fft.backward();
    const double scale = 1.0 / d->self; // the inverse leaves a factor n, and self is n times the height
    for (int64_t i = 0; i < d->n; ++i)
        d->work.data[i] *= scale;
}

ImpulseResponse Deconvolve(const std::vector<double> &recording, const std::vector<double> &sweep,
                           const SweepBand &band)
{
    Deconvolver deconvolver(int64_t(recording.size()), int64_t(sweep.size()), band);
    // The sweep is transformed where it lies, so the recording can only be copied in after
    // takeSweep().
    std::copy(sweep.begin(), sweep.end(), deconvolver.buffer());
    deconvolver.takeSweep();
    std::copy(recording.begin(), recording.end(), deconvolver.buffer());
    deconvolver.deconvolve();
    ImpulseResponse response;
    response.rate = band.rate;
    response.samples.assign(deconvolver.buffer(), deconvolver.buffer() + deconvolver.length());
    return response;
}

Spectrum Transform(const double *x, int64_t count, int64_t minLength, int32_t rate)
{
    const int64_t n = GoodLength(std::max(count, minLength));
    Spectrum s;
    // Transformed where the bins are kept, so that the spectrum is not held twice.
    s.bins.resize(size_t(n / 2 + 1));
    auto *work = reinterpret_cast<double *>(s.bins.data());
    // Planning with FFTW_ESTIMATE leaves the array alone; a measuring flag would overwrite it, and
    // the samples would have to be copied after planning, as they are here.
    const Plan plan(fftw_plan_dft_r2c_1d(int(n), work, reinterpret_cast<fftw_complex *>(work), FFTW_ESTIMATE));
    std::copy(x, x + count, work);
    std::fill(work + count, work + 2 * s.bins.size(), 0.0);
    plan.run();
    // With 1000 samples, minLength 1500 and rate 48000, n is 1500 and the bins are 32 Hz apart.
    s.binHz = double(rate) / double(n);
    return s;
}

// The bins are taken by value because FFTW's complex-to-real transform destroys its input.
std::vector<double> Inverse(std::vector<std::complex<double>> bins, int64_t n)
{
    // Missing bins become zeros and surplus ones are dropped, so the plan finds exactly the number
    // it reads.
    bins.resize(size_t(n / 2 + 1));
    std::vector<double> x(static_cast<size_t>(n));
    const Plan plan(fftw_plan_dft_c2r_1d(int(n), reinterpret_cast<fftw_complex *>(bins.data()), x.data(), FFTW_ESTIMATE));
    plan.run();
    for (double &v : x)
        v /= double(n);
    return x;
}

Peak FindPeak(const ImpulseResponse &response, int64_t searchSamples)
{
    const auto n = int64_t(response.samples.size());
    return FindPeak(response.samples.data(), n, searchSamples > 0 ? searchSamples : n / 2);
}

Peak FindPeak(const double *h, int64_t n, int64_t searchSamples)
{
    // At least the first sample is looked at, and nothing past the end.
    const int64_t end = std::clamp<int64_t>(searchSamples, 1, n);
    int64_t at = 0;
    // Strictly greater, so the earliest of equal peaks wins.
    for (int64_t i = 1; i < end; ++i)
        if (std::fabs(h[size_t(i)]) > std::fabs(h[size_t(at)]))
            at = i;
    Peak peak;
    peak.value = h[size_t(at)];
    peak.inverted = peak.value < 0;
    // The parabola through the peak's magnitude and its neighbours'.
    const double a = std::fabs(h[size_t((at - 1 + n) % n)]), b = std::fabs(h[size_t(at)]),
                 c = std::fabs(h[size_t((at + 1) % n)]);
    const double d = a - 2 * b + c;
    // Magnitudes 0.5, 1 and 0.7 give d = -0.8 and a shift of 0.125 towards the larger neighbour.
    // When d is 0 the three lie on a line and the position stays on the sample.
    peak.position = double(at) + (d != 0 ? 0.5 * (a - c) / d : 0.0);
    return peak;
}

} // namespace analysis
