// The multiprecision path: where double precision cannot decide a sample
// (near a rounding tie), the exact value in the field of the 24th roots, or
// the value at rising precision.

#include "testsignal/engine.h"

namespace testsignal {

namespace {

// --- Exact values where a sample may be a tie ------------------------------------

// a0 + a1·√2 + a2·√3 + a3·√6 over den: sines of multiples of 15° and their
// products stay in this field.
struct Surd {
    std::array<BigInt, 4> a;
    BigInt den = BigInt(1);
};

Surd Times(const Surd &x, const Surd &y)
{
    const auto &a = x.a, &b = y.a;
    Surd r;
    r.a[0] = a[0] * b[0] + BigInt(2) * (a[1] * b[1]) + BigInt(3) * (a[2] * b[2]) + BigInt(6) * (a[3] * b[3]);
    r.a[1] = a[0] * b[1] + a[1] * b[0] + BigInt(3) * (a[2] * b[3] + a[3] * b[2]);
    r.a[2] = a[0] * b[2] + a[2] * b[0] + BigInt(2) * (a[1] * b[3] + a[3] * b[1]);
    r.a[3] = a[0] * b[3] + a[3] * b[0] + a[1] * b[2] + a[2] * b[1];
    r.den = x.den * y.den;
    return r;
}

// sin(2π·k/24) · 4 in the basis 1, √2, √3, √6.
Surd SineOf24th(int k)
{
    static const int table[7][4] = {{0, 0, 0, 0}, {0, -1, 0, 1}, {2, 0, 0, 0}, {0, 2, 0, 0},
                                    {0, 0, 2, 0}, {0, 1, 0, 1},  {4, 0, 0, 0}};
    k %= 24;
    const bool negative = k >= 12;
    k %= 12;
    if (k > 6)
        k = 12 - k;
    Surd s;
    for (int i = 0; i < 4; ++i)
        s.a[size_t(i)] = BigInt(negative ? -table[k][i] : table[k][i]);
    s.den = BigInt(4);
    return s;
}

} // namespace

Fixed Renderer::Impl::amplitudeFixed(int p)
{
    auto it = amplitudeAt.find(p);
    if (it != amplitudeAt.end())
        return it->second;
    Fixed a;
    if (rationalAmplitude) {
        a = amplitudeExponent >= 0 ? Fixed{BigPow10(amplitudeExponent).shifted(p), p}
                                   : bigreal::Ratio(BigInt(1), BigPow10(-amplitudeExponent), p);
    } else {
        const int q = p + 16;
        const Fixed ln10 = bigreal::Ln(Fixed{BigInt(10).shifted(q), q});
        const Fixed x = bigreal::Div(bigreal::Scaled(ln10, Big(settings.level)),
                                     Fixed{(BigInt(20) * BigPow10(settings.level.places)).shifted(q), q});
        const Fixed e = bigreal::Exp(x);
        a = Fixed{e.v.shifted(-16), p};
    }
    return amplitudeAt.emplace(p, a).first->second;
}

const Renderer::Impl::SweepConstants &Renderer::Impl::sweepFixed(int p)
{
    auto it = sweepAt.find(p);
    if (it != sweepAt.end())
        return it->second;
    // L = ln(F2/F1), λ = L/(R·T), K = F1·T/L.
    __int128 f1, f2;
    int places;
    Common(settings.f1, settings.f2, f1, f2, places);
    const Fixed L = bigreal::Ln(bigreal::Ratio(BigInt::From128(f2), BigInt::From128(f1), p));
    const BigInt rt = BigInt(int64_t(settings.rate)) * BigInt(settings.seconds.units); // R·T·10^s
    const Fixed lambda = bigreal::Div(bigreal::Scaled(L, BigPow10(settings.seconds.places)), Fixed{rt.shifted(p), p});
    const Fixed f1t = bigreal::Ratio(BigInt::From128(f1) * BigInt(settings.seconds.units),
                                     BigPow10(places) * BigPow10(settings.seconds.places), p);
    const Fixed k = bigreal::Div(f1t, L);
    return sweepAt.emplace(p, SweepConstants{k, lambda}).first->second;
}

Fixed Renderer::Impl::sweepTurns(int64_t n, int p)
{
    const SweepConstants &c = sweepFixed(p);
    const Fixed e = bigreal::Exp(bigreal::Scaled(c.lambda, BigInt(n)));
    return bigreal::Mul(c.k, bigreal::Sub(e, Fixed{BigInt(1).shifted(p), p}));
}

bool Renderer::Impl::exactValue(const Sample &sample, BigInt &num, BigInt &den) const
{
    // Only products of sines of multiples of 1/24 turn times a rational A can
    // land exactly on a tie; anything else is irrational and never equal to one.
    if (sample.sweep && !sample.zero)
        return false;
    if (!rationalAmplitude && !sample.zero)
        return false;
    Surd value;
    value.a[0] = BigInt(sample.zero ? 0 : 1);
    for (int i = 0; i < sample.count && !sample.zero; ++i) {
        const Turn &t = sample.factors[size_t(i)].turn;
        if ((t.num * 24) % t.den != 0)
            return false;
        const Surd s = SineOf24th(int((t.num * 24) / t.den));
        value = Times(value, s);
        if (sample.factors[size_t(i)].squared)
            value = Times(value, s);
    }
    if (!value.a[1].isZero() || !value.a[2].isZero() || !value.a[3].isZero())
        return false;
    // y = A·M·a0/den + dither/2^32.
    BigInt n = value.a[0] * BigInt(int64_t(fullScale)), d = value.den;
    if (amplitudeExponent >= 0)
        n = n * BigPow10(amplitudeExponent);
    else
        d = d * BigPow10(-amplitudeExponent);
    num = n.shifted(32) + BigInt(sample.dither) * d;
    den = d.shifted(32);
    return true;
}

Fixed Renderer::Impl::slowValue(const Sample &sample, int p)
{
    if (sample.zero)
        return Fixed{BigInt(sample.dither).shifted(p - 32), p};
    Fixed y = amplitudeFixed(p);
    if (integers)
        y = bigreal::Scaled(y, BigInt(int64_t(fullScale)));
    for (int i = 0; i < sample.count; ++i) {
        const Factor &f = sample.factors[size_t(i)];
        const Fixed s = bigreal::Sin2Pi(bigreal::Ratio(BigU(f.turn.num), BigU(f.turn.den), p));
        y = bigreal::Mul(y, f.squared ? bigreal::Mul(s, s) : s);
    }
    if (sample.sweep)
        y = bigreal::Mul(y, bigreal::Sin2Pi(sweepTurns(sample.frame, p)));
    return bigreal::Add(y, Fixed{BigInt(sample.dither).shifted(p - 32), p});
}

int64_t Renderer::Impl::decideInteger(const Sample &sample, double y, double margin)
{
    const double nearest = Nearest(y);
    if (0.5 - std::fabs(y - nearest) > margin && !allSlow)
        return int64_t(nearest);
    ++slow;
    for (int p = kFirstBits; p <= kLastBits; p *= 2) {
        const Fixed value = slowValue(sample, p);
        // The nearest integer is floor(y + 1/2), unless y + 1/2 lies within
        // the error of a whole number.
        const Fixed shifted = bigreal::Add(value, Fixed{BigInt(1).shifted(p - 1), p});
        const BigInt fraction = bigreal::FractionOf(shifted).v;
        const BigInt error = BigInt(1).shifted(kSlowMarginBits);
        if (error < fraction && fraction < BigInt(1).shifted(p) - error)
            return int64_t(bigreal::FloorOf(shifted).toDouble());
        BigInt num, den;
        if (exactValue(sample, num, den)) {
            // floor(y + 1/2), and a tie goes to the even neighbour.
            const BigInt twice = num.shifted(1) + den;
            BigInt q, r;
            BigInt::DivMod(twice, den.shifted(1), q, r);
            BigInt floor = BigInt::FloorDiv(twice, den.shifted(1));
            if (r.isZero() && floor.odd())
                floor = floor - BigInt(1);
            return int64_t(floor.toDouble());
        }
    }
    throw std::runtime_error("a sample could not be rounded with certainty");
}

float Renderer::Impl::decideFloat(const Sample &sample, double y, double margin)
{
    if (sample.zero && sample.dither == 0)
        return 0.0f;
    // On the float grid of y's binade (subnormals: the smallest step).
    const int e = std::max(std::ilogb(y), -126);
    const double step = std::ldexp(1.0, e - 23);
    const double scaled = y / step;
    const double nearest = Nearest(scaled);
    if (0.5 - std::fabs(scaled - nearest) > margin / step && !allSlow)
        return float(nearest * step);
    ++slow;
    for (int p = kFirstBits; p <= kLastBits; p *= 2) {
        const Fixed value = slowValue(sample, p);
        const BigInt error = BigInt(1).shifted(kSlowMarginBits);
        const bool negative = value.v.negative();
        const BigInt magnitude = negative ? -value.v : value.v;
        if (magnitude.isZero())
            continue;
        // The binade from the value itself; next to a power of two the
        // nearest float is that power whichever side it lies on.
        const int top = magnitude.bitLength() - 1; // 2^(top - p) <= |y|
        const BigInt power = BigInt(1).shifted(top);
        if (magnitude - power < error || BigInt(1).shifted(top + 1) - magnitude < error) {
            const bool upper = !(magnitude - power < error);
            const double r = std::ldexp(1.0, top + (upper ? 1 : 0) - p);
            return float(negative ? -r : r);
        }
        // |y| / step as a fixed value: the float step is 2^(top - p - 23), or
        // 2^-149 below the normal range.
        const int stepExponent = std::max(top - p - 23, -149);
        const Fixed inSteps{magnitude, p + stepExponent};
        if (inSteps.p <= kSlowMarginBits + 2)
            continue; // too few bits below the step yet
        const Fixed shifted = bigreal::Add(inSteps, Fixed{BigInt(1).shifted(inSteps.p - 1), inSteps.p});
        const BigInt fraction = bigreal::FractionOf(shifted).v;
        if (error < fraction && fraction < BigInt(1).shifted(inSteps.p) - error) {
            const double result = std::ldexp(bigreal::FloorOf(shifted).toDouble(), stepExponent);
            return float(negative ? -result : result);
        }
    }
    throw std::runtime_error("a sample could not be rounded with certainty");
}

// The exponential sweep's phase in turns, its fraction and the step to the
// next frame in double-double: the step c(n+1) - c(n) = K·e^(nλ)·(e^λ - 1)
// grows by e^λ a frame. Both are taken exactly from the multiprecision
// values every 2^16 frames; in between the fraction's error grows by a few
// 2^-104 a frame and the step's relative error by 2^-102, so that after k
// frames the fraction is within (k + 2)²·2^-100 turns.

} // namespace testsignal
