/*
 * Transforms a long real signal in the caller's buffer, treating neighbouring pairs of samples as
 * M = n/2 complex numbers laid out as M1 rows of M2. forward() transforms the columns, applies
 * twiddles, transforms the rows and then splits the result into the real signal's bins; backward()
 * undoes these steps in reverse order. Bins stay where the row transforms leave them, so
 * position() and binAt() translate between frequency and place. The four plans are tied to the
 * buffer's address, which must stay valid as long as the object is used.
 */
#include "analysis/largefft.h"

#include "analysis/deconvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace analysis {

namespace {

using Complex = std::complex<double>;

// e^(-2πi·j/N) for any j in [0, N], from two short tables: j = q·B + r.
class Twiddles {
public:
    // Two tables of about √n entries replace one of n. For n = 72000, B is 269, and j = 1000
    // splits into q = 3 and r = 193.
    explicit Twiddles(int64_t n) : m_n(n), m_b(std::max<int64_t>(1, int64_t(std::ceil(std::sqrt(double(n))))))
    {
        m_low.resize(size_t(m_b));
        // j = n needs index n / B, which this size covers with one entry to spare.
        m_high.resize(size_t(n / m_b + 2));
        // Each entry is computed from its own angle, not from the one before, so rounding errors
        // do not build up.
        for (int64_t r = 0; r < m_b; ++r)
            m_low[size_t(r)] = std::polar(1.0, -2 * M_PI * double(r) / double(n));
        for (size_t q = 0; q < m_high.size(); ++q)
            m_high[q] = std::polar(1.0, -2 * M_PI * double(int64_t(q) * m_b) / double(n));
    }
    Complex operator()(int64_t j) const { return m_low[size_t(j % m_b)] * m_high[size_t(j / m_b)]; }

private:
    int64_t m_n, m_b;
    std::vector<Complex> m_low, m_high;
};

// Plans `howmany` transforms in place: `stride` separates the elements of one transform,
// `distance` the starts of two. FFTW_ESTIMATE leaves the data alone while planning.
fftw_plan Steps(int length, int howmany, int stride, int distance, Complex *data, int sign)
{
    auto *z = reinterpret_cast<fftw_complex *>(data);
    const fftw_plan plan =
        fftw_plan_many_dft(1, &length, howmany, z, nullptr, stride, distance, z, nullptr, stride, distance, sign, FFTW_ESTIMATE);
    if (!plan)
        throw std::runtime_error("no FFT plan");
    return plan;
}

} // namespace

struct LargeRealFft::Impl {
    int64_t n, m, m1, m2;
    Complex *z;
    Twiddles ofM, ofN;
    fftw_plan columns = nullptr, rows = nullptr, rowsBack = nullptr, columnsBack = nullptr;

    Impl(int64_t length, double *buffer)
        : n(length), m(length / 2), z(reinterpret_cast<Complex *>(buffer)), ofM(length / 2), ofN(length)
    {
        // M = M1·M2 with M1 the largest divisor not above √M.
        m1 = 1;
        // Close factors keep the single transforms short: M = 72000 gives 250 · 288. A prime M
        // leaves M1 = 1, one row of full length.
        for (int64_t f = 1; f * f <= m; ++f)
            if (m % f == 0)
                m1 = f;
        m2 = m / m1;
        // A column has M1 elements that lie M2 apart, and the next column starts one element on.
        // The rows are contiguous.
        columns = Steps(int(m1), int(m2), int(m2), 1, z, FFTW_FORWARD);
        rows = Steps(int(m2), int(m1), 1, int(m2), z, FFTW_FORWARD);
        rowsBack = Steps(int(m2), int(m1), 1, int(m2), z, FFTW_BACKWARD);
        columnsBack = Steps(int(m1), int(m2), int(m2), 1, z, FFTW_BACKWARD);
    }
    ~Impl()
    {
        for (fftw_plan p : {columns, rows, rowsBack, columnsBack})
            if (p)
                fftw_destroy_plan(p);
    }
    // Where the four steps leave bin k (< M): k = k1 + M1·k2 at k1·M2 + k2.
    int64_t position(int64_t k) const { return (k % m1) * m2 + k / m1; }
    // Runs between the column and row transforms, when row k1 holds the columns' frequency k1. The
    // way back takes the conjugate, which cancels the factor.
    void twiddle(bool back)
    {
        for (int64_t k1 = 0; k1 < m1; ++k1) {
            Complex *row = z + k1 * m2;
            for (int64_t j = 0; j < m2; ++j) {
                const Complex w = ofM((k1 * j) % m);
                row[j] *= back ? std::conj(w) : w;
            }
        }
    }
};

LargeRealFft::LargeRealFft(int64_t n, double *buffer)
{
    // FFTW's plans take int lengths, hence the upper limit on n / 2.
    if (n < 4 || n % 2 != 0 || n / 2 > int64_t(std::numeric_limits<int>::max()))
        throw std::invalid_argument("no transform of that length");
    d = std::make_unique<Impl>(n, buffer);
}
LargeRealFft::~LargeRealFft() = default;

// Halves rounding up and doubles the good half, so the result is even: 1001 gives 501, then 512,
// then 1024.
int64_t LargeRealFft::GoodLength(int64_t n) { return 2 * analysis::GoodLength((std::max<int64_t>(n, 4) + 1) / 2); }
int64_t LargeRealFft::length() const { return d->n; }
int64_t LargeRealFft::bins() const { return d->m + 1; }
// The inverse of position(): with M1 = 2 and M2 = 3, bin 4 lies at position 2, and 2 gives 0 + 2 ·
// 2 = 4. Bin M lies outside the grid, at the very end.
int64_t LargeRealFft::binAt(int64_t p) const { return p == d->m ? d->m : (p / d->m2) + d->m1 * (p % d->m2); }

void LargeRealFft::forward()
{
    Complex *z = d->z;
    const int64_t m = d->m;
    fftw_execute(d->columns);
    d->twiddle(false);
    fftw_execute(d->rows);
    // Untangle: the even samples' and the odd samples' spectra, E and O,
    // from Z[k] and Z[M-k]; X[k] = E + W^k·O, X[M-k] = conj(E - W^k·O).
    const Complex z0 = z[0];
    // The real part sums the even samples, the imaginary part the odd ones. Samples 1, 2, 3, 4
    // give 4 + 6i, hence bins 10 and -2. The second goes into the two extra doubles.
    z[0] = z0.real() + z0.imag();
    z[m] = z0.real() - z0.imag();
    // Bins k and M - k depend on each other, so both are read before either is written. For even M
    // they meet at k = M/2, where both writes give the same value.
    for (int64_t k = 1; 2 * k <= m; ++k) {
        const int64_t pk = d->position(k), pm = d->position(m - k);
        const Complex a = z[pk], b = std::conj(z[pm]);
        const Complex e = 0.5 * (a + b), o = Complex(0, -0.5) * (a - b);
        const Complex wo = d->ofN(k) * o;
        z[pk] = e + wo;
        z[pm] = std::conj(e - wo);
    }
}

void LargeRealFft::backward()
{
    Complex *z = d->z;
    const int64_t m = d->m;
    // Tangle again, twice over, so that the result is n (not n/2) times the signal.
    const double x0 = z[0].real(), xm = z[m].real();
    // Bins 10 and -2 become 8 + 12i, twice the 4 + 6i that forward() split. The inverse steps
    // bring a further factor M, which makes n in all. Imaginary parts in these two bins are
    // ignored.
    z[0] = Complex(x0 + xm, x0 - xm);
    for (int64_t k = 1; 2 * k <= m; ++k) {
        const int64_t pk = d->position(k), pm = d->position(m - k);
        const Complex a = z[pk], b = std::conj(z[pm]);
        const Complex e = a + b, o = (a - b) * std::conj(d->ofN(k));
        z[pk] = e + Complex(0, 1) * o;
        z[pm] = std::conj(e) + Complex(0, 1) * std::conj(o);
    }
    // Rows first, then the conjugate twiddles, then columns: this takes the bins in the order
    // forward() left them and puts the samples back in time order.
    fftw_execute(d->rowsBack);
    d->twiddle(true);
    fftw_execute(d->columnsBack);
}

} // namespace analysis
