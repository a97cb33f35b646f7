/*
 * Computes with integers of any length and, on top of them, with fixed-point reals whose value is
 * v / 2^p. An integer is a sign and a vector of 32-bit limbs, lowest first; zero is the empty
 * vector without a sign, and the arithmetic relies on that form. The constants and the sine,
 * exponential and logarithm run their series on such integers with extra guard bits, then cut the
 * result to the requested precision. Shifts round toward minus infinity while the plain divisions
 * truncate toward zero, which decides how each series may end. The only lasting state is the
 * per-thread cache of the two constants.
 */
#include "testsignal/bigreal.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace bigreal {

// --- Integers ------------------------------------------------------------------

BigInt::BigInt(int64_t v)
{
    m_neg = v < 0;
    // Subtracting in unsigned arithmetic also works for the smallest int64_t, whose magnitude 2^63
    // does not fit the signed type.
    uint64_t m = m_neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    while (m) {
        m_mag.push_back(uint32_t(m));
        m >>= 32;
    }
}

BigInt BigInt::FromU128(unsigned __int128 v, bool negative)
{
    BigInt r;
    while (v) {
        r.m_mag.push_back(uint32_t(v));
        v >>= 32;
    }
    // Zero must not keep a sign, or Compare would place it below an ordinary zero.
    r.m_neg = negative && !r.m_mag.empty();
    return r;
}

BigInt BigInt::From128(__int128 v)
{
    return v < 0 ? FromU128((unsigned __int128)0 - (unsigned __int128)v, true) : FromU128((unsigned __int128)v);
}

// Restores the canonical form after an operation. CompareMagnitude decides by limb count first,
// and bitLength needs a top limb that is not 0, so a leftover high zero limb would break both.
void BigInt::trim()
{
    while (!m_mag.empty() && m_mag.back() == 0)
        m_mag.pop_back();
    if (m_mag.empty())
        m_neg = false;
}

int BigInt::bitLength() const
{
    if (m_mag.empty())
        return 0;
    // 2^32 has the limbs 0 and 1, which gives 1 * 32 + (32 - 31) = 33 bits.
    return int(m_mag.size() - 1) * 32 + (32 - __builtin_clz(m_mag.back()));
}

double BigInt::toDouble() const
{
    double r = 0;
    for (size_t i = m_mag.size(); i-- > 0;)
        r = r * 4294967296.0 + m_mag[i];
    return m_neg ? -r : r;
}

int BigInt::CompareMagnitude(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

std::vector<uint32_t> BigInt::AddMagnitude(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    // One limb more than the longer operand holds the last carry. The caller trims it away when it
    // stays 0.
    std::vector<uint32_t> r(std::max(a.size(), b.size()) + 1);
    uint64_t carry = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        carry += (i < a.size() ? a[i] : 0) + uint64_t(i < b.size() ? b[i] : 0);
        r[i] = uint32_t(carry);
        carry >>= 32;
    }
    return r;
}

// Requires a >= b in magnitude, since a borrow out of the top limb would be lost. The result can
// have high zero limbs, which the caller trims.
std::vector<uint32_t> BigInt::SubMagnitude(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    std::vector<uint32_t> r(a.size());
    int64_t borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int64_t d = int64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        borrow = d < 0;
        // For 0 - 1 the difference is -1; adding 2^32 stores 0xFFFFFFFF and a borrow of 1 goes to
        // the next limb.
        r[i] = uint32_t(d + (borrow << 32));
    }
    return r;
}

BigInt BigInt::operator-() const
{
    BigInt r = *this;
    r.m_neg = !r.m_neg && !r.m_mag.empty();
    return r;
}

BigInt operator+(const BigInt &a, const BigInt &b)
{
    BigInt r;
    // Equal signs add the magnitudes. Otherwise the smaller magnitude is taken from the larger,
    // whose sign wins, and trim clears the sign when the two cancel.
    if (a.m_neg == b.m_neg) {
        r.m_mag = BigInt::AddMagnitude(a.m_mag, b.m_mag);
        r.m_neg = a.m_neg;
    } else if (BigInt::CompareMagnitude(a.m_mag, b.m_mag) >= 0) {
        r.m_mag = BigInt::SubMagnitude(a.m_mag, b.m_mag);
        r.m_neg = a.m_neg;
    } else {
        r.m_mag = BigInt::SubMagnitude(b.m_mag, a.m_mag);
        r.m_neg = b.m_neg;
    }
    r.trim();
    return r;
}

BigInt operator-(const BigInt &a, const BigInt &b) { return a + (-b); }

BigInt operator*(const BigInt &a, const BigInt &b)
{
    BigInt r;
    if (a.isZero() || b.isZero())
        return r;
    r.m_mag.assign(a.m_mag.size() + b.m_mag.size(), 0);
    for (size_t i = 0; i < a.m_mag.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.m_mag.size(); ++j) {
            // This cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
            const uint64_t t = uint64_t(a.m_mag[i]) * b.m_mag[j] + r.m_mag[i + j] + carry;
            r.m_mag[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        for (size_t k = i + b.m_mag.size(); carry; ++k) {
            const uint64_t t = uint64_t(r.m_mag[k]) + carry;
            r.m_mag[k] = uint32_t(t);
            carry = t >> 32;
        }
    }
    r.m_neg = a.m_neg != b.m_neg;
    r.trim();
    return r;
}

// Multiplies by 2^bits, or for negative bits divides and rounds toward minus infinity.
BigInt BigInt::shifted(int bits) const
{
    if (isZero() || bits == 0)
        return *this;
    BigInt r;
    r.m_neg = m_neg;
    if (bits > 0) {
        const size_t limbs = size_t(bits / 32), rest = size_t(bits % 32);
        r.m_mag.assign(limbs, 0);
        uint32_t carry = 0;
        for (uint32_t limb : m_mag) {
            // A whole-limb shift is handled apart because shifting a 32-bit value by 32 is
            // undefined.
            r.m_mag.push_back(rest ? (limb << rest) | carry : limb);
            carry = rest ? limb >> (32 - rest) : 0;
        }
        r.m_mag.push_back(carry);
        r.trim();
        return r;
    }
    // Floor for negative values: shift the magnitude, and add one when bits fell off.
    const int down = -bits;
    const size_t limbs = size_t(down / 32), rest = size_t(down % 32);
    // Records whether a set bit falls below the cut, in the limbs skipped whole or in the part of
    // the next one.
    bool lost = false;
    for (size_t i = 0; i < std::min(limbs, m_mag.size()); ++i)
        lost = lost || m_mag[i];
    if (limbs < m_mag.size() && rest)
        lost = lost || (m_mag[limbs] & ((1u << rest) - 1));
    for (size_t i = limbs; i < m_mag.size(); ++i) {
        uint64_t v = m_mag[i] >> rest;
        if (rest && i + 1 < m_mag.size())
            v |= uint64_t(m_mag[i + 1]) << (32 - rest);
        r.m_mag.push_back(uint32_t(v));
    }
    r.trim();
    // For -5 shifted by -1 the magnitude 5 becomes 2 with a bit lost, and -2 - 1 gives the floor
    // of -2.5, which is -3. In the same way -1 stays -1 however far it is shifted down.
    if (m_neg && lost)
        r = r - BigInt(1);
    if (m_neg && r.isZero() && !lost)
        r.m_neg = false;
    return r;
}

// Schoolbook division from the top limb, truncating toward zero: -7 by 2 gives -3. The running
// remainder stays below d, so each quotient digit fits a limb. d must not be 0.
BigInt BigInt::dividedBy(uint32_t d) const
{
    BigInt r;
    r.m_mag.assign(m_mag.size(), 0);
    uint64_t rem = 0;
    for (size_t i = m_mag.size(); i-- > 0;) {
        const uint64_t cur = (rem << 32) | m_mag[i];
        r.m_mag[i] = uint32_t(cur / d);
        rem = cur % d;
    }
    r.m_neg = m_neg;
    r.trim();
    return r;
}

// Truncates toward zero and gives the remainder the sign of a, so -7 by 2 yields -3 and -1. b must
// not be zero.
void BigInt::DivMod(const BigInt &a, const BigInt &b, BigInt &quotient, BigInt &remainder)
{
    // Knuth's algorithm D on 32-bit limbs, magnitudes only; signs after.
    const std::vector<uint32_t> &bm = b.m_mag;
    BigInt q, r;
    if (CompareMagnitude(a.m_mag, bm) < 0) {
        r = a;
    } else if (bm.size() == 1) {
        uint64_t rem = 0;
        q.m_mag.assign(a.m_mag.size(), 0);
        for (size_t i = a.m_mag.size(); i-- > 0;) {
            const uint64_t cur = (rem << 32) | a.m_mag[i];
            q.m_mag[i] = uint32_t(cur / bm[0]);
            rem = cur % bm[0];
        }
        r = BigInt(int64_t(rem));
    } else {
        // Shifting both numbers until the divisor's top bit is set leaves the quotient unchanged
        // and keeps the digit guesses below at most two too large.
        const int shift = __builtin_clz(bm.back());
        const size_t n = bm.size(), m = a.m_mag.size() - n;
        // The extra limb takes the bits shifted out of the dividend's top.
        std::vector<uint32_t> v(n), u(a.m_mag.size() + 1);
        for (size_t i = 0; i < n; ++i)
            v[i] = uint32_t((uint64_t(bm[i]) << shift) | (shift && i ? uint64_t(bm[i - 1]) >> (32 - shift) : 0));
        for (size_t i = 0; i <= a.m_mag.size(); ++i) {
            const uint64_t low = i < a.m_mag.size() ? uint64_t(a.m_mag[i]) << shift : 0;
            const uint64_t high = shift && i ? uint64_t(a.m_mag[i - 1]) >> (32 - shift) : 0;
            u[i] = uint32_t(low | high);
        }
        q.m_mag.assign(m + 1, 0);
        for (size_t j = m + 1; j-- > 0;) {
            const uint64_t num = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
            uint64_t qhat = num / v[n - 1], rhat = num % v[n - 1];
            // The guess from the top limbs is checked against the divisor's second limb. Once rhat
            // reaches 2^32 the test can no longer hold, and shifting rhat would overflow.
            while (qhat >> 32 || qhat * v[n - 2] > ((rhat << 32) | u[j + n - 2])) {
                --qhat;
                rhat += v[n - 1];
                if (rhat >> 32)
                    break;
            }
            int64_t borrow = 0;
            uint64_t carry = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint64_t p = qhat * v[i] + carry;
                carry = p >> 32;
                const int64_t t = int64_t(u[i + j]) - int64_t(p & 0xFFFFFFFFu) - borrow;
                u[i + j] = uint32_t(t);
                borrow = t < 0;
            }
            // A negative top limb means more was subtracted than was there.
            const int64_t t = int64_t(u[j + n]) - int64_t(carry) - borrow;
            u[j + n] = uint32_t(t);
            if (t < 0) { // qhat was one too large: add v back
                --qhat;
                uint64_t c = 0;
                for (size_t i = 0; i < n; ++i) {
                    const uint64_t sum = uint64_t(u[i + j]) + v[i] + c;
                    u[i + j] = uint32_t(sum);
                    c = sum >> 32;
                }
                // The carry out of the addition cancels the earlier borrow by wrapping round in 32
                // bits.
                u[j + n] = uint32_t(uint64_t(u[j + n]) + c);
            }
            q.m_mag[j] = uint32_t(qhat);
        }
        // The remainder was scaled along with the operands and is shifted back here.
        r.m_mag.assign(n, 0);
        for (size_t i = 0; i < n; ++i)
            r.m_mag[i] = uint32_t((uint64_t(u[i]) >> shift) | (shift ? uint64_t(u[i + 1]) << (32 - shift) : 0));
    }
    q.m_neg = a.m_neg != b.m_neg;
    q.trim();
    r.m_neg = a.m_neg && !r.isZero();
    r.trim();
    // The results are written last, so the caller may pass a or b as an output too.
    quotient = q;
    remainder = r;
}

BigInt BigInt::FloorDiv(const BigInt &a, const BigInt &b)
{
    BigInt q, r;
    DivMod(a, b, q, r);
    // A remainder with differing signs means truncation went up: -7 by 2 gives -3 with remainder
    // -1, and the floor is -4.
    if (!r.isZero() && (a.m_neg != b.m_neg))
        q = q - BigInt(1);
    return q;
}

int Compare(const BigInt &a, const BigInt &b)
{
    if (a.m_neg != b.m_neg)
        return a.m_neg ? -1 : 1;
    const int m = BigInt::CompareMagnitude(a.m_mag, b.m_mag);
    // Among negative numbers the larger magnitude is the smaller value.
    return a.m_neg ? -m : m;
}

// --- Fixed-point reals -----------------------------------------------------------

namespace {

// Guard bits inside the series: each adds at most one truncation per term, and
// no series here has more terms than a few thousand.
constexpr int kGuard = 64;

// Series run until a term is 0 or -1 units: rounding toward minus infinity
// never takes a negative term to 0.
bool Spent(const BigInt &term) { return term.bitLength() <= 1; }

// Raising the precision is exact; lowering it rounds toward minus infinity.
Fixed At(const Fixed &x, int p) { return Fixed{x.v.shifted(p - x.p), p}; }

} // namespace

// Gives floor(n * 2^p / d) as p-bit fixed point; 1/3 at 2 bits becomes 1, meaning 0.25. d must not
// be zero.
Fixed Ratio(const BigInt &n, const BigInt &d, int p)
{
    BigInt num = n.shifted(p), den = d;
    if (den.negative()) {
        num = -num;
        den = -den;
    }
    return Fixed{BigInt::FloorDiv(num, den), p};
}

Fixed Mul(const Fixed &a, const Fixed &b)
{
    const int p = std::max(a.p, b.p);
    // The raw product has a.p + b.p fractional bits, and the shift brings it back to the finer
    // operand's precision.
    return Fixed{(a.v * b.v).shifted(p - a.p - b.p), p};
}

Fixed Div(const Fixed &a, const Fixed &b)
{
    const int p = std::max(a.p, b.p);
    BigInt q, r;
    // Scaling the dividend first leaves p fractional bits in the quotient, which is truncated
    // toward zero, unlike in Ratio. b must not be zero.
    BigInt::DivMod(a.v.shifted(p + b.p - a.p), b.v, q, r);
    return Fixed{q, p};
}

Fixed Add(const Fixed &a, const Fixed &b)
{
    const int p = std::max(a.p, b.p);
    return Fixed{At(a, p).v + At(b, p).v, p};
}

Fixed Sub(const Fixed &a, const Fixed &b)
{
    const int p = std::max(a.p, b.p);
    return Fixed{At(a, p).v - At(b, p).v, p};
}

Fixed Scaled(const Fixed &a, const BigInt &k) { return Fixed{a.v * k, a.p}; }

double ToDouble(const Fixed &x)
{
    // The top 64 bits carry more than a double holds; the rest cannot move it
    // by more than the last bit.
    const int drop = std::max(0, x.v.bitLength() - 64);
    return std::ldexp(x.v.shifted(-drop).toDouble(), drop - x.p);
}

BigInt FloorOf(const Fixed &x) { return x.v.shifted(-x.p); }

// The result lies in [0, 1) for negative x too: -0.25 has the floor -1 and the fraction 0.75.
Fixed FractionOf(const Fixed &x) { return Fixed{x.v - FloorOf(x).shifted(x.p), x.p}; }

namespace {

// atan(1/k) = Σ (-1)^i / ((2i+1) k^(2i+1)) at q bits: one truncation per
// division, two per term.
BigInt ArctanInverse(uint32_t k, int q)
{
    BigInt power = BigInt(1).shifted(q).dividedBy(k), sum;
    for (uint32_t i = 0; !power.isZero(); ++i) {
        const BigInt term = power.dividedBy(2 * i + 1);
        sum = (i % 2) ? sum - term : sum + term;
        power = power.dividedBy(k).dividedBy(k);
    }
    return sum;
}

// atanh(z) = Σ z^(2i+1)/(2i+1) for |z| <= 1/3, at z's precision.
Fixed Atanh(const Fixed &z)
{
    const Fixed z2 = Mul(z, z);
    Fixed power = z, sum{BigInt(), z.p};
    // z can be negative when called from Ln. Mul then rounds the power to -1 and never to 0, so a
    // test for zero would loop for ever.
    for (uint32_t i = 0; !Spent(power.v); ++i) {
        sum.v = sum.v + power.v.dividedBy(2 * i + 1);
        power = Mul(power, z2);
    }
    return sum;
}

// sin θ and cos θ for 0 <= θ <= π/4 by their Taylor series at θ's precision.
void SinCos(const Fixed &theta, Fixed &s, Fixed &c)
{
    const Fixed t2 = Mul(theta, theta);
    Fixed term = theta;
    s = Fixed{BigInt(), theta.p};
    for (uint32_t k = 1; !Spent(term.v); k += 2) {
        s.v = ((k / 2) % 2) ? s.v - term.v : s.v + term.v;
        term = Mul(term, t2);
        // Goes from θ^k/k! to the term two places on: for k = 1 the divisor is 2 * 3, giving
        // θ^3/6.
        term.v = term.v.dividedBy((k + 1) * (k + 2));
    }
    term = Fixed{BigInt(1).shifted(theta.p), theta.p};
    c = Fixed{BigInt(), theta.p};
    for (uint32_t k = 0; !Spent(term.v); k += 2) {
        c.v = ((k / 2) % 2) ? c.v - term.v : c.v + term.v;
        term = Mul(term, t2);
        term.v = term.v.dividedBy((k + 1) * (k + 2));
    }
}

// The constants at q bits, kept per precision.
const Fixed &Cached(std::map<int, Fixed> &cache, int q, Fixed (*make)(int))
{
    auto it = cache.find(q);
    if (it == cache.end())
        it = cache.emplace(q, make(q)).first;
    // Entries of a std::map do not move, so the reference outlives later insertions.
    return it->second;
}

Fixed MakePi(int p)
{
    const int q = p + kGuard;
    // Machin's formula: π = 16 atan(1/5) - 4 atan(1/239).
    const BigInt pi = ArctanInverse(5, q) * BigInt(16) - ArctanInverse(239, q) * BigInt(4);
    return Fixed{pi.shifted(-kGuard), p};
}

Fixed MakeLn2(int p)
{
    const int q = p + kGuard;
    const Fixed a = Atanh(Ratio(1, 3, q));
    // ln 2 = 2 atanh(1/3), because (1 + 1/3) / (1 - 1/3) = 2. One shift both doubles the value and
    // drops the guard bits.
    return Fixed{a.v.shifted(1 - kGuard), p};
}

} // namespace

Fixed Pi(int p)
{
    // Each thread fills its own cache, so no lock is needed.
    thread_local std::map<int, Fixed> cache;
    return Cached(cache, p, MakePi);
}

Fixed Ln2(int p)
{
    thread_local std::map<int, Fixed> cache;
    return Cached(cache, p, MakeLn2);
}

// Sine of u whole turns, so u = 0.25 gives 1. Taking the argument in turns lets the reduction to
// one turn happen without π and without error.
Fixed Sin2Pi(const Fixed &u)
{
    const int q = u.p + kGuard;
    const BigInt one = BigInt(1).shifted(q);
    const Fixed r = FractionOf(At(u, q)); // whole turns drop out exactly
    const BigInt quarter = one.shifted(-2), eighth = one.shifted(-3);
    const BigInt quadrant = BigInt::FloorDiv(r.v, quarter);
    Fixed t{r.v - quadrant * quarter, q};
    // sin(2πt) and cos(2πt) for t in [0, 1/4), through the octant below 1/8.
    const bool upper = !(t.v < eighth);
    // Reflecting keeps the angle within the π/4 that SinCos expects and swaps sine with cosine: t
    // = 0.2 becomes 0.05, and sin(2π * 0.2) = cos(2π * 0.05).
    if (upper)
        t.v = quarter - t.v;
    Fixed s, c;
    SinCos(Mul(Scaled(Pi(q), 2), t), s, c);
    if (upper)
        std::swap(s, c);
    // The quadrants 0 to 3 take s, c, -s and -c. For u = -0.25 the fraction is 0.75, so the
    // quadrant is 3, t is 0 and the result is -1.
    const int k = int(quadrant.toDouble());
    Fixed result = (k % 2) ? c : s;
    if (k >= 2)
        result.v = -result.v;
    return At(result, u.p);
}

Fixed Exp(const Fixed &x)
{
    // e^x = 2^k · (e^(r/1024))^1024 with r = x - k·ln 2, |r| <= 0.35: the ten
    // squarings multiply the relative error by 2^10, k·ln 2 carries |k| <= 2^21
    // times the constant's error; the guard bits take both.
    constexpr int kHalvings = 10;
    const int q = x.p + kGuard;
    const Fixed xq = At(x, q), ln2 = Ln2(q);
    // Adding one half before the floor picks the nearest integer. For x = 1, x / ln 2 is about
    // 1.44, so k = 1 and r is about 0.307.
    const BigInt k = FloorOf(Add(Div(xq, ln2), Fixed{BigInt(1).shifted(q - 1), q}));
    const Fixed r = Sub(xq, Scaled(ln2, k));
    // The same integer read with ten more fractional bits is the value divided by 1024, so nothing
    // is rounded.
    const Fixed small{r.v, q + kHalvings}; // r / 2^10, exactly
    Fixed term{BigInt(1).shifted(q + kHalvings), q + kHalvings}, sum{BigInt(), q + kHalvings};
    for (uint32_t i = 1; !Spent(term.v); ++i) {
        sum.v = sum.v + term.v;
        term = Mul(term, small);
        term.v = term.v.dividedBy(i);
    }
    for (int i = 0; i < kHalvings; ++i)
        sum = Mul(sum, sum);
    const int shift = int(k.toDouble());
    // One shift multiplies by 2^k and drops the surplus fractional bits, so a strongly negative x
    // ends at 0.
    return Fixed{sum.v.shifted(shift + x.p - sum.p), x.p};
}

// x must be greater than zero; the reduction starts from its highest set bit.
Fixed Ln(const Fixed &x)
{
    // x = m · 2^k with m in [0.75, 1.5); ln m = 2 atanh((m-1)/(m+1)), |z| <= 0.2.
    const int q = x.p + kGuard;
    // Puts m in [1, 2) at first. For x = 6 this gives k = 2 and m = 1.5, which the next step turns
    // into k = 3 and m = 0.75.
    int k = x.v.bitLength() - 1 - x.p;
    // Moving the binary point by k divides by 2^k without touching the digits.
    Fixed m = At(Fixed{x.v, x.p + k}, q);
    // BigInt(3) shifted by q - 1 is 1.5 at q bits. Folding the upper part down keeps z small, so
    // the series needs fewer terms.
    if (Compare(m.v, BigInt(3).shifted(q - 1)) >= 0) {
        ++k;
        m = At(Fixed{x.v, x.p + k}, q);
    }
    const Fixed one{BigInt(1).shifted(q), q};
    const Fixed z = Div(Sub(m, one), Add(m, one));
    Fixed lnm = Atanh(z);
    lnm.v = lnm.v.shifted(1);
    return At(Add(lnm, Scaled(Ln2(q), BigInt(k))), x.p);
}

} // namespace bigreal
