#pragma once
// The test-signal engine's insides, shared by its files (decimals, the
// renderer, sines and sweeps, noise, the inverse filter, the multiprecision
// path) and by nothing else: the constants, exact turns and their sines, the
// factors of a sample, and the renderer's state.

#include "testsignal/bigreal.h"
#include "testsignal/doubledouble.h"
#include "testsignal/testsignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace testsignal {

using bigreal::BigInt;
using bigreal::Fixed;
using u128 = unsigned __int128;

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Relative error of a product of up to five double sines of exactly folded
// turns and six roundings, with room: each sine is within 1e-15.
constexpr double kRelative = 3e-14;
// The multiprecision path starts here and doubles until it decides.
constexpr int kFirstBits = 256;
constexpr int kLastBits = 16384;
// Its error, at p bits, stays below 2^(100 - p): the largest magnitudes it
// multiplies (2^23 full scale, 2^40 turns of the longest sweep) with the
// few ulps every function adds.
constexpr int kSlowMarginBits = 100;
// The longest period of a sine kept to be copied: 2^20 frames, 8 MB of
// stereo floats.
constexpr u128 kLongestPeriod = 1 << 20;
// The pink filter's sections at most (poles from 1 Hz to 192 kHz, two a decade).
constexpr int kPinkSections = 12;
// The pink filter's last touch, (x + 0.08·x delayed) / 1.08, as a product.
constexpr double kSmoothing = 1 / 1.08;
// Frames between exact restarts of the exponential sweep's phase.
constexpr int64_t kSweepRestart = 1 << 16;

inline int64_t Pow10(int k)
{
    int64_t r = 1;
    while (k-- > 0)
        r *= 10;
    return r;
}

inline BigInt Big(const Decimal &d) { return BigInt(d.units); }
inline BigInt BigPow10(int k) { return BigInt(Pow10(k)); }

// Both decimals over one power of ten.
inline void Common(const Decimal &a, const Decimal &b, __int128 &ua, __int128 &ub, int &places)
{
    places = std::max(a.places, b.places);
    ua = __int128(a.units) * Pow10(places - a.places);
    ub = __int128(b.units) * Pow10(places - b.places);
}

// a · b mod m without overflow, m < 2^127.
inline u128 MulMod(u128 a, u128 b, u128 m)
{
    a %= m;
    b %= m;
    u128 r = 0;
    while (b) {
        if (b & 1) {
            r += a;
            if (r >= m)
                r -= m;
        }
        a += a;
        if (a >= m)
            a -= m;
        b >>= 1;
    }
    return r;
}

inline u128 Mod(__int128 a, u128 m)
{
    const __int128 r = a % __int128(m);
    return r < 0 ? u128(r + __int128(m)) : u128(r);
}

inline BigInt BigU(u128 v) { return BigInt::FromU128(v); }

// A number of turns exactly: num / den with 0 <= num < den and 4 | den, or
// the pulse and ramp turns that stay within [0, 1/2].
struct Turn {
    u128 num = 0, den = 4;
};

// sin x and cos x for 0 <= x <= π/4 by their Taylor polynomials to x^15
// and x^16 (the rest below 6e-17 relative), evaluated in Estrin's order for
// speed: within a few units of the last place, and from + and × only, so
// the same on every machine.
inline double SinQuarterPi(double x)
{
    const double y = x * x, y2 = y * y, y4 = y2 * y2;
    const double p01 = 1.0 + y * (-1.0 / 6);
    const double p23 = 1.0 / 120 + y * (-1.0 / 5040);
    const double p45 = 1.0 / 362880 + y * (-1.0 / 39916800);
    const double p67 = 1.0 / 6227020800.0 + y * (-1.0 / 1307674368000.0);
    return x * ((p01 + p23 * y2) + (p45 + p67 * y2) * y4);
}

inline double CosQuarterPi(double x)
{
    const double y = x * x, y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
    const double p01 = 1.0 + y * (-1.0 / 2);
    const double p23 = 1.0 / 24 + y * (-1.0 / 720);
    const double p45 = 1.0 / 40320 + y * (-1.0 / 3628800);
    const double p67 = 1.0 / 479001600.0 + y * (-1.0 / 87178291200.0);
    const double p8 = 1.0 / 20922789888000.0;
    return ((p01 + p23 * y2) + (p45 + p67 * y2) * y4) + p8 * y8;
}

// For u in [0, 1/8]: sin(2π·u), or cos(2π·u) when the turn was folded down
// from the upper eighth of its quarter (sin(2π·(1/4 - u)) = cos(2π·u)).
inline double QuarterSine(double u, bool fromTop)
{
    return fromTop ? CosQuarterPi(kTwoPi * u) : SinQuarterPi(kTwoPi * u);
}

// sin(2π·turn) by folding the turn exactly into [0, 1/8] first, where the
// polynomials are accurate relative to their value.
template <typename Int>
inline double FoldedSine(Int num, Int den)
{
    bool negative = false;
    const Int half = den / 2, quarter = den / 4;
    if (num >= half) {
        num -= half;
        negative = true;
    }
    if (num > quarter)
        num = half - num;
    const bool fromTop = 8 * num > den; // beyond the eighth: cos(2π·(1/4 - u))
    if (fromTop)
        num = quarter - num;
    const double s = QuarterSine(double(num) / double(den), fromTop);
    return negative ? -s : s;
}

inline double SineOf(const Turn &t)
{
    if (t.den < (u128(1) << 62))
        return FoldedSine<uint64_t>(uint64_t(t.num), uint64_t(t.den));
    return FoldedSine<u128>(t.num, t.den);
}

// A sample's bytes again, for the next channel (no library call for 2 to 4 bytes).
inline void CopySample(char *to, const char *from, int bytes)
{
    to[0] = from[0];
    to[1] = from[1];
    if (bytes > 2)
        to[2] = from[2];
    if (bytes > 3)
        to[3] = from[3];
}

// One factor of a sample: sin(2π·turn), or its square.
struct Factor {
    Turn turn;
    bool squared = false;
};

// Everything that makes one sample, for the slow path.
struct Sample {
    std::array<Factor, 4> factors;
    int count = 0;
    bool sweep = false; // times sin(2π·c(n)) of the exponential sweep
    int64_t frame = 0;
    int64_t dither = 0; // in units of 2^-32
    bool zero = false;  // a factor is exactly 0
    void reset(int64_t n)
    {
        count = 0;
        sweep = zero = false;
        frame = n;
        dither = 0;
    }
    void add(const Turn &t, bool squared)
    {
        if (t.num == 0)
            zero = true;
        factors[size_t(count++)] = Factor{t, squared};
    }
};


// --- The signal --------------------------------------------------------------------

// Deterministic hash of (seed, index): splitmix64's finaliser.
inline uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// TPDF dither of (frame, channel): the difference of two uniform 32-bit
// numbers, in units of 2^-32 of a step.
inline int64_t DitherUnits(uint64_t seed, int64_t frame, int channel)
{
    const uint64_t h = Mix(Mix(seed ^ 0xD1B54A32D192ED03ull) + uint64_t(frame) * 2 + uint64_t(channel));
    return int64_t(h >> 32) - int64_t(h & 0xFFFFFFFFu);
}

// x to double-double: the double nearest, and what it leaves, both from the
// fixed value itself.
inline dd::Real ToDoubleDouble(const Fixed &x)
{
    const double hi = bigreal::ToDouble(x);
    if (hi == 0)
        return {};
    const int e = std::ilogb(hi);
    const BigInt hiUnits = BigInt(int64_t(std::ldexp(hi, 52 - e))).shifted(x.p - 52 + e);
    return {hi, bigreal::ToDouble(Fixed{x.v - hiUnits, x.p})};
}

// Round-to-nearest-even of a double for |y| < 2^51, either sign and no
// branch: y + 1.5·2^52 lies in [2^52, 2^53), where the steps are whole
// numbers, so the addition itself rounds (halves to even, 1.5·2^52 being even).
inline double Nearest(double y)
{
    constexpr double kShift = 0x1.8p52;
    return (y + kShift) - kShift;
}

inline void PutInteger(char *target, int64_t v, int bytes)
{
    target[0] = char(v & 0xFF);
    target[1] = char((v >> 8) & 0xFF);
    if (bytes == 3)
        target[2] = char((v >> 16) & 0xFF);
}

struct Renderer::Impl {
    SignalSettings settings;
    int64_t total = 0;
    bool integers = true;
    double fullScale = 1; // M, or 1 for floats
    double amplitude = 1; // A in double
    double amplitudeTimesScale = 1;
    int64_t slow = 0;
    bool allSlow = false;
    bool rationalAmplitude = false; // A = 10^-j exactly
    int amplitudeExponent = 0;      // j

    // Sine: turns num/den advance by step each frame.
    u128 sineDen = 4, sineStep = 0, sineStart = 0;
    // Linear sweep: N(n) = a·n + b·n² (mod den).
    u128 linDen = 4, linA = 0, linB = 0;
    // Fades: turn = n·fadeNum / fadeDen while below a quarter.
    u128 fadeNum = 0, fadeDen = 4;
    // Exponential sweep: c(n) = K·(e^(nλ) - 1); the step's growth e^λ in
    // double-double, σ = e^λ - 1 exactly.
    dd::Real sweepRatio;
    Fixed sweepSigmaFixed;
    // Noise.
    // The pink filter in parallel form: unused sections stay 0.
    std::array<double, kPinkSections> pinkResidue{}, pinkPole{}, pinkState{};
    double pinkDirect = 0, pinkPrevious = 0, noiseScale = 0;
    // The band's filter: two high-pass and two low-pass sections.
    bool band = false;
    std::array<std::array<double, 5>, 4> bandCoefficients{}; // b0 b1 b2 a1 a2
    std::array<std::array<double, 2>, 4> bandState{};
    void designBand();
    int64_t noiseNext = 0;

    // The slow path's constants per precision.
    std::map<int, Fixed> amplitudeAt;
    struct SweepConstants {
        Fixed k, lambda;
    };
    std::map<int, SweepConstants> sweepAt;

    explicit Impl(const SignalSettings &s);
    // The noise's filter (pink) and scale.
    void designNoise();
    void renderExact(int64_t first, int32_t count, char *out);
    void renderDirect(int64_t first, int32_t count, char *out);
    template <bool Fused>
    [[gnu::always_inline]] inline void renderDirectLoop(int64_t first, int32_t count, char *out);
    void renderDirectFused(int64_t first, int32_t count, char *out);
    int64_t fadeFrames = 0;   // frames from either end that carry a fade
    std::vector<char> period; // one period of a sine, when it repeats soon enough
    int64_t periodFrames = 0;
    bool periodTried = false;
    void renderNoise(int64_t first, int32_t count, char *out);
    void encodeNoise(int64_t first, int32_t count, const double *values, char *out) const;
    // The noise's values before rounding, frames in order.
    void renderNoiseValues(int64_t first, int32_t count, double *out);
    std::vector<double> noiseValues;
    // The largest |y| of the noise, in units of full scale.
    double noisePeak();

    // The factors of frame n, channel ch (the sine's or linear sweep's turn
    // given when the caller keeps it).
    void factorsOf(int64_t n, int channel, Sample &sample, const Turn *main) const;
    struct SweepPhase;
    struct MainTurn;
    struct Cursor;
    double fastValue(const Sample &sample, const SweepPhase *phase, double &margin) const;
    // A·s(n)·g(n) in full-scale units, in double, for frames in order.
    void idealRun(int64_t first, int32_t count, int channel, double *out);
    void addFades(int64_t n, Sample &sample) const;
    Turn sineTurn(int64_t n) const;
    Turn linearTurn(int64_t n) const;

    Fixed amplitudeFixed(int p);
    const SweepConstants &sweepFixed(int p);
    Fixed sweepTurns(int64_t n, int p);

    int64_t decideInteger(const Sample &sample, double y, double margin);
    float decideFloat(const Sample &sample, double y, double margin);
    Fixed slowValue(const Sample &sample, int p);
    bool exactValue(const Sample &sample, BigInt &num, BigInt &den) const;
};

struct Renderer::Impl::SweepPhase {
    Impl &impl;
    dd::Real fraction, step;
    int64_t since = 0;
    void restart(int64_t n)
    {
        const int p = 256;
        const SweepConstants &c = impl.sweepFixed(p);
        const Fixed e = bigreal::Exp(bigreal::Scaled(c.lambda, BigInt(n)));
        const Fixed one{BigInt(1).shifted(p), p};
        fraction = ToDoubleDouble(bigreal::FractionOf(bigreal::Mul(c.k, bigreal::Sub(e, one))));
        step = ToDoubleDouble(bigreal::Mul(bigreal::Mul(c.k, e), impl.sweepSigmaFixed));
        since = 0;
    }
    template <bool Fused = false>
    void advance(int64_t next)
    {
        if (++since == kSweepRestart) {
            restart(next);
            return;
        }
        fraction = dd::Add(fraction, step);
        if (fraction.hi >= 1)
            fraction = dd::Add(fraction, dd::Real{-1, 0});
        step = dd::Mul<Fused>(step, impl.sweepRatio);
    }
    // Turns of error in `fraction`.
    double error() const { return double((since + 2) * (since + 2)) * 0x1p-100; }
    // sin(2π·fraction), and in `error` how far off it may be from the
    // phase's own error (the relative error of the sine comes on top).
    double sine(double &error) const
    {
        // Fold in double: every step below is exact (Sterbenz), only the
        // rounding of the fraction itself adds 2^-54 turns.
        double u = fraction.hi + fraction.lo;
        double sign = 1;
        if (u >= 0.5) {
            u -= 0.5;
            sign = -1;
        }
        if (u > 0.25)
            u = 0.5 - u;
        const bool fromTop = u > 0.125;
        if (fromTop)
            u = 0.25 - u;
        error = kTwoPi * (this->error() + 0x1p-54);
        return sign * QuarterSine(u, fromTop);
    }
};

// The main turn of a sine or linear sweep, frame after frame without a
// multiplication.
struct Renderer::Impl::MainTurn {
    const Impl &impl;
    Turn turn;
    u128 delta = 0; // linear sweep: N(n+1) - N(n)
    void start(int64_t n)
    {
        if (impl.settings.kind == Kind::Sine) {
            turn = impl.sineTurn(n);
        } else if (impl.settings.kind == Kind::LinearSweep) {
            turn = impl.linearTurn(n);
            // a + b·(2n + 1)
            delta = (impl.linA + MulMod(impl.linB, 2 * u128(n) + 1, impl.linDen)) % impl.linDen;
        }
    }
    void advance()
    {
        if (impl.settings.kind == Kind::Sine) {
            turn.num += impl.sineStep;
            if (turn.num >= turn.den)
                turn.num -= turn.den;
        } else if (impl.settings.kind == Kind::LinearSweep) {
            turn.num += delta;
            if (turn.num >= turn.den)
                turn.num -= turn.den;
            delta += 2 * impl.linB % impl.linDen;
            if (delta >= turn.den)
                delta -= turn.den;
        }
    }
};

// The running state of frames in order: the main turn and the sweep's phase.
struct Renderer::Impl::Cursor {
    SweepPhase phase;
    MainTurn main;
    bool sweep, hasMain;
    Cursor(Impl &impl, int64_t first)
        : phase{impl, {}, {}}, main{impl, {}}, sweep(impl.settings.kind == Kind::ExpSweep),
          hasMain(impl.settings.kind == Kind::Sine || impl.settings.kind == Kind::LinearSweep)
    {
        if (sweep)
            phase.restart(first);
        main.start(first);
    }
    const Turn *mainTurn() const { return hasMain ? &main.turn : nullptr; }
    template <bool Fused = false>
    void advance(int64_t next)
    {
        if (sweep)
            phase.advance<Fused>(next);
        main.advance();
    }
};


} // namespace testsignal
