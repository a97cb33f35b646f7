#pragma once
// Double-double arithmetic (a value as the unevaluated sum hi + lo, about 106
// bits): the exponential sweep's phase, which grows to millions of turns,
// needs more than a double to keep its fraction to 1e-20. Products split the
// factors (Dekker, Veltkamp) instead of calling fma, which the baseline
// x86-64 lacks in hardware; every step uses only +, - and ×, so the results
// are the same on every machine.
//
// Where the processor has fused multiply-add, products may use fma(): an
// exact product is the same pair of doubles however it is found.
//
// Bounds used by the callers (Joldes, Muller, Popescu 2017): Add is within
// 3·2^-106 relative, Mul within 5·2^-106 relative; they allow 2^-100 per step.

#include <cmath>

namespace dd {

struct Real {
    double hi = 0, lo = 0;
};

inline Real TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline Real FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

inline void Split(double a, double &high, double &low)
{
    constexpr double kSplitter = 134217729.0; // 2^27 + 1
    const double t = kSplitter * a;
    high = t - (t - a);
    low = a - high;
}

inline Real TwoProd(double a, double b)
{
    const double p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// The same exact product from fma(), for processors that have the
// instruction: the same two doubles, sooner.
inline Real TwoProdFused(double a, double b)
{
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

inline Real Add(Real a, Real b)
{
    Real s = TwoSum(a.hi, b.hi);
    const Real t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = FastTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return FastTwoSum(s.hi, s.lo);
}

inline Real Neg(Real a) { return {-a.hi, -a.lo}; }
inline Real Sub(Real a, Real b) { return Add(a, Neg(b)); }

template <bool Fused = false>
inline Real Mul(Real a, Real b)
{
    Real p = Fused ? TwoProdFused(a.hi, b.hi) : TwoProd(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return FastTwoSum(p.hi, p.lo);
}

// a - floor(a), in [0, 1) up to the last bit of lo.
inline Real Fraction(Real a)
{
    Real f = Add(a, Real{-std::floor(a.hi), 0});
    const double whole = std::floor(f.hi);
    if (whole != 0)
        f = Add(f, Real{-whole, 0});
    return f;
}

} // namespace dd
