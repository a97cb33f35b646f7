#pragma once
// A real FFT of a long signal in place, with no scratch of its size.
//
// FFTW's own plans for a single transform of tens of millions of points
// keep buffers as large again as the data; a long recording would need two
// and a half times its transform's memory. Here the n reals are taken as
// n/2 complex numbers, transformed in four steps (M1 transforms of length
// M2 down the columns, twiddles, M2 along the rows: FFTW's small plans,
// whose buffers are small), and untangled into the real signal's n/2 + 1
// bins. The bins are left in the order the four steps leave them; binAt()
// says which frequency a position holds. Double precision throughout.

#include <complex>
#include <cstdint>
#include <memory>

namespace analysis {

class LargeRealFft {
public:
    // n even; `buffer` holds n + 2 doubles (FFTW-aligned) and stays the caller's.
    LargeRealFft(int64_t n, double *buffer);
    ~LargeRealFft();
    LargeRealFft(const LargeRealFft &) = delete;
    LargeRealFft &operator=(const LargeRealFft &) = delete;

    // The smallest even length of at least n that this transforms fast.
    static int64_t GoodLength(int64_t n);

    int64_t length() const;
    int64_t bins() const; // n/2 + 1
    // n reals in the buffer become their bins (complex, at positions 0 .. n/2).
    void forward();
    // The bins become n times the reals (unnormalised, as FFTW's c2r).
    void backward();
    // The frequency bin held at a position.
    int64_t binAt(int64_t position) const;
    std::complex<double> *bins(double *buffer) const { return reinterpret_cast<std::complex<double> *>(buffer); }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace analysis
