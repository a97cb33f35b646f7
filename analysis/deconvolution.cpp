#include "analysis/deconvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace analysis {

namespace {

// A length of at least n whose only factors are 2, 3 and 5: FFTW is fast there.
size_t GoodLength(size_t n)
{
    for (size_t m = std::max<size_t>(n, 2);; ++m) {
        size_t r = m;
        for (size_t p : {2, 3, 5})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

// Owns FFTW's memory, which its plans want aligned.
template <typename T>
struct FftwBuffer {
    explicit FftwBuffer(size_t n) : data(static_cast<T *>(fftw_malloc(sizeof(T) * n)))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~FftwBuffer() { fftw_free(data); }
    FftwBuffer(const FftwBuffer &) = delete;
    FftwBuffer &operator=(const FftwBuffer &) = delete;
    T *data;
};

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
    if (f <= 0)
        return 1;
    return std::max(ramp(std::log2(low / f)), ramp(std::log2(f / high)));
}

} // namespace

ImpulseResponse Deconvolve(const std::vector<double> &recording, const std::vector<double> &sweep,
                           const SweepBand &band)
{
    if (sweep.empty() || recording.size() < sweep.size())
        throw std::invalid_argument("the recording is shorter than the sweep");
    // Long enough that the recording's end does not wrap onto its start.
    const size_t n = GoodLength(recording.size() + sweep.size());
    const size_t bins = n / 2 + 1;
    FftwBuffer<double> time(n);
    FftwBuffer<fftw_complex> x(bins), y(bins);
    const Plan forwardX(fftw_plan_dft_r2c_1d(int(n), time.data, x.data, FFTW_ESTIMATE));
    const Plan forwardY(fftw_plan_dft_r2c_1d(int(n), time.data, y.data, FFTW_ESTIMATE));
    const Plan backward(fftw_plan_dft_c2r_1d(int(n), y.data, time.data, FFTW_ESTIMATE));

    std::fill(time.data, time.data + n, 0.0);
    std::copy(sweep.begin(), sweep.end(), time.data);
    forwardX.run();
    std::fill(time.data, time.data + n, 0.0);
    std::copy(recording.begin(), recording.end(), time.data);
    forwardY.run();

    // H = Y·X* / (|X|² + ε): ε far below the sweep's energy where it
    // excites, as large as its strongest outside.
    double strongest = 0;
    for (size_t k = 0; k < bins; ++k)
        strongest = std::max(strongest, x.data[k][0] * x.data[k][0] + x.data[k][1] * x.data[k][1]);
    const double inBand = strongest * 1e-10, outOfBand = strongest;
    // The sweep deconvolved by itself is an impulse limited to the band; its
    // height, the mean of its spectrum, scales the response to 1 for it.
    double self = 0;
    for (size_t k = 0; k < bins; ++k) {
        const std::complex<double> xk(x.data[k][0], x.data[k][1]), yk(y.data[k][0], y.data[k][1]);
        const double f = double(k) * band.rate / double(n);
        const double epsilon = inBand + OutOfBand(f, band) * (outOfBand - inBand);
        const double power = std::norm(xk);
        const std::complex<double> h = yk * std::conj(xk) / (power + epsilon);
        y.data[k][0] = h.real();
        y.data[k][1] = h.imag();
        self += (k == 0 || 2 * k == n ? 1.0 : 2.0) * power / (power + epsilon);
    }
    backward.run();
    ImpulseResponse response;
    response.rate = band.rate;
    response.samples.assign(time.data, time.data + n);
    const double scale = 1.0 / self; // c2r leaves a factor n, and self is n times the height
    for (double &v : response.samples)
        v *= scale;
    return response;
}

Peak FindPeak(const ImpulseResponse &response, int64_t searchSamples)
{
    const std::vector<double> &h = response.samples;
    const auto n = int64_t(h.size());
    const int64_t end = searchSamples > 0 ? std::min(searchSamples, n) : n / 2;
    int64_t at = 0;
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
    peak.position = double(at) + (d != 0 ? 0.5 * (a - c) / d : 0.0);
    return peak;
}

} // namespace analysis
