// The exponential sweep's inverse filter.

#include "testsignal/engine.h"

namespace testsignal {

struct InverseFilter::Impl {
    SignalSettings settings;
    std::unique_ptr<Renderer::Impl> sweep;
    int64_t total = 0;
    double lambda = 0, scale = 1;
    // The filter plays the sweep backwards, from its highest frequency down,
    // and its amplitude falls with the frequency, 6 dB per octave: at the
    // sweep's frame m it is f(m)/f(N-1) = e^((m - N + 1)·λ). That evens out
    // the sweep's own spectrum, which falls 3 dB per octave, twice over.
    double envelope(int64_t m) const { return std::exp(double(m - (total - 1)) * lambda); }
};

InverseFilter::InverseFilter(const SignalSettings &s) : d(std::make_unique<Impl>())
{
    d->settings = s;
    d->settings.bits = 32;
    d->settings.channels = 1;
    d->settings.dither = false;
    d->sweep = std::make_unique<Renderer::Impl>(d->settings);
    d->total = d->sweep->total;
    d->lambda = bigreal::ToDouble(d->sweep->sweepFixed(256).lambda);
    // The sweep convolved with the filter peaks where they align, at
    // Σ x(m)² e^(-mλ) times the scale.
    std::vector<double> x(1 << 16);
    long double sum = 0;
    for (int64_t first = 0; first < d->total; first += int64_t(x.size())) {
        const int32_t count = int32_t(std::min<int64_t>(int64_t(x.size()), d->total - first));
        d->sweep->idealRun(first, count, 0, x.data());
        for (int32_t i = 0; i < count; ++i)
            sum += (long double)x[size_t(i)] * x[size_t(i)] * d->envelope(first + i);
    }
    d->scale = sum > 0 ? double(1.0L / sum) : 0.0;
}

InverseFilter::~InverseFilter() = default;


void InverseFilter::render(int64_t first, int32_t count, float *out)
{
    // Output frame j holds the sweep's frame N-1-j: the run of sweep frames
    // is rendered forwards, then written backwards.
    std::vector<double> x(size_t(count > 0 ? count : 0));
    const int64_t low = d->total - first - count;
    d->sweep->idealRun(low, count, 0, x.data());
    for (int32_t j = 0; j < count; ++j) {
        const int64_t m = d->total - 1 - (first + j);
        out[j] = float(x[size_t(m - low)] * d->envelope(m) * d->scale);
    }
}

} // namespace testsignal
