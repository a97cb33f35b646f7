#pragma once
// Systems whose answer is known exactly, for the measurement's tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// x delayed by `delay` samples (any fraction): a Blackman-windowed sinc of
// 2·128 taps, computed in the time domain; `length` samples long (0: as x).
inline std::vector<double> Delayed(const std::vector<double> &x, double delay, size_t length = 0)
{
    constexpr int kHalf = 128;
    std::vector<double> y(length ? length : x.size(), 0.0);
    for (size_t n = 0; n < y.size(); ++n) {
        const double centre = double(n) - delay;
        const auto first = int64_t(std::floor(centre)) - kHalf + 1, last = int64_t(std::floor(centre)) + kHalf;
        double sum = 0;
        for (int64_t k = std::max<int64_t>(first, 0); k <= last && k < int64_t(x.size()); ++k) {
            const double t = centre - double(k);
            const double sinc = t == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double u = (t + kHalf) / (2.0 * kHalf);
            sum += x[size_t(k)] * sinc * (0.42 - 0.5 * std::cos(2 * M_PI * u) + 0.08 * std::cos(4 * M_PI * u));
        }
        y[n] = sum;
    }
    return y;
}
