/*
 * Transform works in place on a length that must be a power of two; Convolve pads its inputs to
 * such a length, multiplies their spectra and transforms back.
 */
#pragma once
// A plain radix-2 FFT for the tests' spectra and convolutions.

#include <cmath>
#include <complex>
#include <vector>

namespace fft {

inline void Transform(std::vector<std::complex<double>> &a, bool inverse)
{
    const size_t n = a.size();
    // Puts the elements in bit-reversed order; j is i with its bits mirrored, and i < j swaps a
    // pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, angle * double(k));
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    // Only the inverse divides by n, so forward then inverse gives the input back.
    if (inverse)
        for (auto &x : a)
            x /= double(n);
}

// The linear convolution of a and b.
inline std::vector<double> Convolve(const std::vector<double> &a, const std::vector<double> &b)
{
    // Padding keeps the circular product from wrapping: lengths 3 and 4 give n = 8 for 6 results.
    size_t n = 1;
    while (n < a.size() + b.size())
        n <<= 1;
    std::vector<std::complex<double>> fa(a.begin(), a.end()), fb(b.begin(), b.end());
    fa.resize(n);
    fb.resize(n);
    Transform(fa, false);
    Transform(fb, false);
    for (size_t i = 0; i < n; ++i)
        fa[i] *= fb[i];
    Transform(fa, true);
    std::vector<double> r(a.size() + b.size() - 1);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = fa[i].real();
    return r;
}

} // namespace fft
