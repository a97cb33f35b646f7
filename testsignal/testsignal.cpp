#include "testsignal/testsignal.h"

#include "testsignal/bigreal.h"
#include "testsignal/doubledouble.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace testsignal {

using bigreal::BigInt;
using bigreal::Fixed;
using u128 = unsigned __int128;

// --- Decimals ------------------------------------------------------------------

double Decimal::approx() const { return double(units) / std::pow(10.0, places); }

std::optional<Decimal> ParseDecimal(const std::string &text)
{
    Decimal d;
    size_t i = 0;
    bool negative = false, point = false, anyDigit = false;
    int digits = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '.' || c == ',') && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9' || (point && d.places == 9))
            return std::nullopt;
        anyDigit = true;
        if (digits || c != '0')
            ++digits;
        if (digits > 18)
            return std::nullopt;
        d.units = d.units * 10 + (c - '0');
        if (point)
            ++d.places;
    }
    if (!anyDigit)
        return std::nullopt;
    if (negative)
        d.units = -d.units;
    return d;
}

namespace {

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

int64_t Pow10(int k)
{
    int64_t r = 1;
    while (k-- > 0)
        r *= 10;
    return r;
}

BigInt Big(const Decimal &d) { return BigInt(d.units); }
BigInt BigPow10(int k) { return BigInt(Pow10(k)); }

// Both decimals over one power of ten.
void Common(const Decimal &a, const Decimal &b, __int128 &ua, __int128 &ub, int &places)
{
    places = std::max(a.places, b.places);
    ua = __int128(a.units) * Pow10(places - a.places);
    ub = __int128(b.units) * Pow10(places - b.places);
}

// a · b mod m without overflow, m < 2^127.
u128 MulMod(u128 a, u128 b, u128 m)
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

u128 Mod(__int128 a, u128 m)
{
    const __int128 r = a % __int128(m);
    return r < 0 ? u128(r + __int128(m)) : u128(r);
}

BigInt BigU(u128 v) { return BigInt::FromU128(v); }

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

// --- The signal --------------------------------------------------------------------

// Deterministic hash of (seed, index): splitmix64's finaliser.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// TPDF dither of (frame, channel): the difference of two uniform 32-bit
// numbers, in units of 2^-32 of a step.
int64_t DitherUnits(uint64_t seed, int64_t frame, int channel)
{
    const uint64_t h = Mix(Mix(seed ^ 0xD1B54A32D192ED03ull) + uint64_t(frame) * 2 + uint64_t(channel));
    return int64_t(h >> 32) - int64_t(h & 0xFFFFFFFFu);
}

// x to double-double: the double nearest, and what it leaves, both from the
// fixed value itself.
dd::Real ToDoubleDouble(const Fixed &x)
{
    const double hi = bigreal::ToDouble(x);
    if (hi == 0)
        return {};
    const int e = std::ilogb(hi);
    const BigInt hiUnits = BigInt(int64_t(std::ldexp(hi, 52 - e))).shifted(x.p - 52 + e);
    return {hi, bigreal::ToDouble(Fixed{x.v - hiUnits, x.p})};
}

} // namespace

int64_t FrameCount(const SignalSettings &settings)
{
    // seconds · rate = units · rate / 10^places, halves to even.
    const __int128 num = __int128(settings.seconds.units) * settings.rate;
    const __int128 den = Pow10(settings.seconds.places);
    __int128 q = num / den;
    const __int128 r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return int64_t(q);
}

int BytesPerSample(const SignalSettings &settings) { return settings.bits == 16 ? 2 : settings.bits == 24 ? 3 : 4; }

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
    int64_t noiseNext = 0;

    // The slow path's constants per precision.
    std::map<int, Fixed> amplitudeAt;
    struct SweepConstants {
        Fixed k, lambda;
    };
    std::map<int, SweepConstants> sweepAt;

    explicit Impl(const SignalSettings &s);
    void renderExact(int64_t first, int32_t count, char *out);
    void renderDirect(int64_t first, int32_t count, char *out);
    template <bool Fused>
    void renderDirectLoop(int64_t first, int32_t count, char *out);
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

Renderer::Impl::Impl(const SignalSettings &s) : settings(s)
{
    total = FrameCount(settings);
    integers = settings.bits != 32;
    fullScale = integers ? double((int64_t(1) << (settings.bits - 1)) - 1) : 1.0;
    const bool noise = settings.kind == Kind::WhiteNoise || settings.kind == Kind::PinkNoise;

    // A = 10^(level/20) = e^(level · ln 10 / 20); exactly 10^-j when level/20 is whole.
    const int64_t twenty = 20 * Pow10(settings.level.places);
    rationalAmplitude = settings.level.units % twenty == 0;
    amplitudeExponent = int(settings.level.units / twenty);
    amplitude = bigreal::ToDouble(amplitudeFixed(128));
    amplitudeTimesScale = amplitude * fullScale;

    const u128 R = u128(settings.rate);
    if (settings.kind == Kind::Sine) {
        // c(n) = F·n/R + φ/360 = (F'·360·n + φ'·R) / (360·R·10^p), times 4.
        __int128 f, phi;
        int places;
        Common(settings.frequency, settings.phase, f, phi, places);
        sineDen = 4 * 360 * R * u128(Pow10(places));
        sineStep = Mod(4 * f * 360, sineDen);
        sineStart = Mod(4 * phi * __int128(R), sineDen);
    } else if (settings.kind == Kind::LinearSweep) {
        // c(n) = F1·n/R + (F2-F1)·n²/(2·T·R²)
        //      = (2·F1'·T'·R·n + (F2'-F1')·10^q·n²) / (2·T'·R²·10^p), times 4.
        __int128 f1, f2;
        int places;
        Common(settings.f1, settings.f2, f1, f2, places);
        const __int128 t = settings.seconds.units;
        linDen = 4 * 2 * u128(t) * R * R * u128(Pow10(places));
        linA = Mod(4 * 2 * f1 * t * __int128(R), linDen);
        linB = Mod(4 * (f2 - f1) * Pow10(settings.seconds.places), linDen);
    } else if (settings.kind == Kind::ExpSweep) {
        const int p = 256;
        const SweepConstants &c = sweepFixed(p);
        const Fixed ratio = bigreal::Exp(c.lambda);
        sweepRatio = ToDoubleDouble(ratio);
        sweepSigmaFixed = bigreal::Sub(ratio, Fixed{BigInt(1).shifted(p), p});
    }

    if (settings.fadeMs.units > 0) {
        // turn = n / (4·N), N = R·ms/1000 frames: n·1000·10^q / (4·R·ms').
        fadeNum = u128(1000) * u128(Pow10(settings.fadeMs.places));
        fadeDen = 4 * R * u128(settings.fadeMs.units);
        fadeFrames = int64_t((fadeDen / 4 + fadeNum - 1) / fadeNum);
    }

    if (noise) {
        // White: uniform in [-1, 1), RMS 1/√3. Pink: sections with a pole
        // and a zero each, two per decade from 1 Hz, and a gentle first-order
        // low-pass against the rise the mapping leaves near Nyquist.
        double power = 1.0 / 3.0;
        if (settings.kind == Kind::PinkNoise) {
            // Poles at 10^(k/2) Hz from 1 Hz up to the rate, each with a zero
            // a quarter decade above it: H(w) = Π (1 - a_j·w) / (1 - b_j·w),
            // a = e^(-2π·zero/R), b = e^(-2π·pole/R), w the unit delay. Run
            // in parallel form, H = c0 + Σ r_k / (1 - b_k·w), so that the
            // sections do not wait for each other; all constants at 160 bits.
            const int p = 160;
            const Fixed one{BigInt(1).shifted(p), p};
            const Fixed twoPiOverRate = bigreal::Div(bigreal::Scaled(bigreal::Pi(p), 2), Fixed{BigInt(settings.rate).shifted(p), p});
            const Fixed ln10 = bigreal::Ln(Fixed{BigInt(10).shifted(p), p});
            const Fixed quarterDecade = bigreal::Exp(Fixed{ln10.v.dividedBy(4), p});
            std::vector<Fixed> a, b;
            for (int k = 0;; ++k) {
                const Fixed pole = bigreal::Exp(Fixed{bigreal::Scaled(ln10, BigInt(k)).v.dividedBy(2), p});
                if (bigreal::ToDouble(pole) > settings.rate || k == kPinkSections)
                    break;
                const Fixed zero = bigreal::Mul(pole, quarterDecade);
                a.push_back(bigreal::Exp(Fixed{-(bigreal::Mul(twoPiOverRate, zero).v), p}));
                b.push_back(bigreal::Exp(Fixed{-(bigreal::Mul(twoPiOverRate, pole).v), p}));
            }
            Fixed c0 = one;
            std::vector<Fixed> r(b.size(), one), inverseB(b.size());
            for (size_t j = 0; j < b.size(); ++j) {
                inverseB[j] = bigreal::Div(one, b[j]);
                c0 = bigreal::Mul(c0, bigreal::Mul(a[j], inverseB[j]));
            }
            for (size_t k = 0; k < b.size(); ++k) {
                Fixed numerator = one, denominator = one;
                for (size_t j = 0; j < a.size(); ++j) {
                    numerator = bigreal::Mul(numerator, bigreal::Sub(one, bigreal::Mul(a[j], inverseB[k])));
                    if (j != k)
                        denominator = bigreal::Mul(denominator, bigreal::Sub(one, bigreal::Mul(b[j], inverseB[k])));
                }
                r[k] = bigreal::Div(numerator, denominator);
                pinkResidue[k] = bigreal::ToDouble(r[k]);
                pinkPole[k] = bigreal::ToDouble(b[k]);
            }
            pinkDirect = bigreal::ToDouble(c0);
            // The smoothed response g = (h + 0.08·h delayed) / 1.08 has the
            // energy (E0·(1 + 0.08²) + 2·0.08·E1) / 1.08², from h's energy E0
            // and lag-one sum E1: with h[0] = c0 + Σ r and h[n] = Σ r_k b_k^n,
            //   E0 = h[0]² + Σ_jk r_j r_k b_j b_k / (1 - b_j b_k),
            //   E1 = h[0]·Σ r_k b_k + Σ_jk r_j r_k b_j b_k² / (1 - b_j b_k).
            Fixed h0 = c0, sumRB{BigInt(), p};
            for (size_t k = 0; k < b.size(); ++k) {
                h0 = bigreal::Add(h0, r[k]);
                sumRB = bigreal::Add(sumRB, bigreal::Mul(r[k], b[k]));
            }
            Fixed e0 = bigreal::Mul(h0, h0), e1 = bigreal::Mul(h0, sumRB);
            for (size_t j = 0; j < b.size(); ++j)
                for (size_t k = j; k < b.size(); ++k) {
                    // (j, k) and (k, j) share the term; E1 weighs them by b_k and b_j.
                    const Fixed bb = bigreal::Mul(b[j], b[k]);
                    const Fixed term = bigreal::Div(bigreal::Mul(bigreal::Mul(r[j], r[k]), bb), bigreal::Sub(one, bb));
                    const Fixed weights = j == k ? b[k] : bigreal::Add(b[j], b[k]);
                    e0 = bigreal::Add(e0, j == k ? term : Fixed{term.v.shifted(1), p});
                    e1 = bigreal::Add(e1, bigreal::Mul(term, weights));
                }
            const double energy = (bigreal::ToDouble(e0) * (1 + 0.08 * 0.08) + 2 * 0.08 * bigreal::ToDouble(e1)) * (kSmoothing * kSmoothing);
            power *= energy;
        }
        noiseScale = amplitudeTimesScale / std::sqrt(power);
    }
}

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

Turn Renderer::Impl::sineTurn(int64_t n) const
{
    return Turn{(sineStart + MulMod(sineStep, u128(n), sineDen)) % sineDen, sineDen};
}

Turn Renderer::Impl::linearTurn(int64_t n) const
{
    const u128 N = u128(n);
    return Turn{(MulMod(linA, N, linDen) + MulMod(linB, MulMod(N, N, linDen), linDen)) % linDen, linDen};
}

void Renderer::Impl::addFades(int64_t n, Sample &sample) const
{
    if (settings.fadeMs.units == 0)
        return;
    for (int64_t m : {n, total - 1 - n}) {
        const u128 num = u128(m) * fadeNum;
        if (num < fadeDen / 4)
            sample.add(Turn{num, fadeDen}, true);
    }
}

void Renderer::Impl::factorsOf(int64_t n, int channel, Sample &sample, const Turn *main) const
{
    const u128 R = u128(settings.rate);
    switch (settings.kind) {
    case Kind::Sine:
        sample.add(main ? *main : sineTurn(n), false);
        break;
    case Kind::LinearSweep:
        sample.add(main ? *main : linearTurn(n), false);
        break;
    case Kind::ExpSweep:
        sample.sweep = true;
        if (n == 0)
            sample.zero = true; // c(0) = 0
        break;
    case Kind::Polarity: {
        // Pulses centred on (2k+1)/4 s: cos²(π·1000·(t - t_k)) within half a
        // millisecond, as sin²(2π·(500·(t - t_k) + 1/4)).
        const int64_t k = int64_t((2 * u128(n)) / R);
        const __int128 offset = __int128(2000) * n - __int128(500) * (2 * k + 1) * __int128(R);
        if (offset < -__int128(R) || offset > __int128(R))
            sample.zero = true;
        else
            sample.add(Turn{u128(offset + __int128(R)), 4 * R}, true);
        break;
    }
    case Kind::Channels: {
        // Every two seconds: one burst on the left at 0.25 s, two on the
        // right at 1.0 and 1.4 s; 200 ms of 1 kHz with 10 ms raised-cosine ramps.
        const u128 inCycle = u128(n) % (2 * R);
        static constexpr int kLeft[] = {25}, kRight[] = {100, 140}; // hundredths of a second
        const int *starts = channel == 0 ? kLeft : kRight;
        const int bursts = channel == 0 ? 1 : 2;
        bool inside = false;
        for (int b = 0; b < bursts && !inside; ++b) {
            // 100·(t - start) in units of 1/(4R) turns of a 25 Hz ramp.
            const __int128 rise = __int128(100) * __int128(inCycle) - __int128(starts[b]) * __int128(R);
            const __int128 length = 20 * __int128(R); // 200 ms
            if (rise < 0 || rise > length)
                continue;
            inside = true;
            sample.add(Turn{u128((__int128(4000) * __int128(inCycle)) % __int128(4 * R)), 4 * R}, false);
            if (rise < __int128(R))
                sample.add(Turn{u128(rise), 4 * R}, true);
            else if (length - rise < __int128(R))
                sample.add(Turn{u128(length - rise), 4 * R}, true);
        }
        if (!inside)
            sample.zero = true;
        break;
    }
    default:
        break;
    }
    addFades(n, sample);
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

namespace {

// Round-to-nearest-even of a double for |y| < 2^51, either sign and no
// branch: y + 1.5·2^52 lies in [2^52, 2^53), where the steps are whole
// numbers, so the addition itself rounds (halves to even, 1.5·2^52 being even).
inline double Nearest(double y)
{
    constexpr double kShift = 0x1.8p52;
    return (y + kShift) - kShift;
}

} // namespace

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

inline void PutInteger(char *target, int64_t v, int bytes)
{
    target[0] = char(v & 0xFF);
    target[1] = char((v >> 8) & 0xFF);
    if (bytes == 3)
        target[2] = char((v >> 16) & 0xFF);
}

double Renderer::Impl::fastValue(const Sample &sample, const SweepPhase *phase, double &margin) const
{
    margin = 0;
    if (sample.zero)
        return 0;
    double y = amplitudeTimesScale;
    for (int f = 0; f < sample.count; ++f) {
        const double s = SineOf(sample.factors[size_t(f)].turn);
        y *= sample.factors[size_t(f)].squared ? s * s : s;
    }
    if (sample.sweep) {
        double error;
        y *= phase->sine(error);
        margin += amplitudeTimesScale * error;
    }
    margin += std::fabs(y) * kRelative;
    return y;
}

void Renderer::Impl::renderExact(int64_t first, int32_t count, char *out)
{
    // A sine repeats after q frames (its frequency over the rate in lowest
    // terms is p/q): one period is rendered and copied wherever no fade and
    // no dither makes a frame its own.
    if (settings.kind == Kind::Sine && !(settings.dither && integers) && !allSlow) {
        if (!periodTried) {
            periodTried = true;
            const u128 q = sineDen / std::gcd(sineStep, sineDen);
            if (q <= kLongestPeriod && int64_t(q) < total) {
                SignalSettings plain = settings;
                plain.fadeMs = Decimal{0, 0};
                Impl once(plain);
                once.periodTried = true;
                periodFrames = int64_t(q);
                period.resize(size_t(periodFrames) * size_t(settings.channels * BytesPerSample(settings)));
                once.renderDirect(0, int32_t(periodFrames), period.data());
                slow += once.slow;
            }
        }
        if (periodFrames > 0) {
            const int64_t frameBytes = settings.channels * BytesPerSample(settings);
            const int64_t faded = fadeFrames;
            for (int64_t n = first, end = first + count; n < end;) {
                const bool own = n < faded || n >= total - faded;
                int64_t run = own ? (n < faded ? std::min(end, faded) : end) - n
                                  : std::min({end, total - faded, n + (periodFrames - n % periodFrames)}) - n;
                char *target = out + (n - first) * frameBytes;
                if (own)
                    renderDirect(n, int32_t(run), target);
                else
                    std::memcpy(target, period.data() + (n % periodFrames) * frameBytes, size_t(run * frameBytes));
                n += run;
            }
            return;
        }
    }
    renderDirect(first, count, out);
}

// The frames' loop: on processors with fused multiply-add the sweep's exact
// products come from fma() (the C library picks the instruction), elsewhere
// from splitting the factors; the same samples either way.
void Renderer::Impl::renderDirect(int64_t first, int32_t count, char *out)
{
    static const bool fused = __builtin_cpu_supports("fma");
    if (fused)
        renderDirectLoop<true>(first, count, out);
    else
        renderDirectLoop<false>(first, count, out);
}

template <bool Fused>
void Renderer::Impl::renderDirectLoop(int64_t first, int32_t count, char *out)
{
    const int bytes = BytesPerSample(settings);
    const bool sameChannels = settings.kind != Kind::Channels && !(settings.dither && integers);
    Cursor cursor(*this, first);
    const bool sweepAlone = settings.kind == Kind::ExpSweep && !(settings.dither && integers);

    Sample sample;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t n = first + i;
        for (int channel = 0; channel < settings.channels; ++channel) {
            char *target = out + (int64_t(i) * settings.channels + channel) * bytes;
            if (channel > 0 && sameChannels) {
                CopySample(target, target - bytes, bytes);
                continue;
            }
            if (sweepAlone && n >= fadeFrames && n < total - fadeFrames) {
                // The exponential sweep outside its fades: straight from the phase.
                double margin;
                const double y = amplitudeTimesScale * cursor.phase.sine(margin);
                margin = margin * amplitudeTimesScale + std::fabs(y) * kRelative;
                if (integers) {
                    const double nearest = Nearest(y);
                    if (0.5 - std::fabs(y - nearest) > margin) {
                        PutInteger(target, int64_t(nearest), bytes);
                        continue;
                    }
                }
            }
            sample.reset(n);
            factorsOf(n, channel, sample, cursor.mainTurn());
            if (settings.dither && integers)
                sample.dither = DitherUnits(settings.seed, n, channel);
            double margin;
            double y = fastValue(sample, &cursor.phase, margin);
            if (sample.dither) {
                y += double(sample.dither) * 0x1p-32;
                margin += 0x1p-28; // the sum's rounding below 2^23
            }
            if (integers) {
                PutInteger(target, sample.zero && sample.dither == 0 ? 0 : decideInteger(sample, y, margin), bytes);
            } else {
                const float v = decideFloat(sample, y, margin);
                std::memcpy(target, &v, 4);
            }
        }
        cursor.template advance<Fused>(n + 1);
    }
}

void Renderer::Impl::idealRun(int64_t first, int32_t count, int channel, double *out)
{
    Cursor cursor(*this, first);
    for (int32_t i = 0; i < count; ++i) {
        Sample sample;
        sample.reset(first + i);
        factorsOf(first + i, channel, sample, cursor.mainTurn());
        double margin;
        out[i] = fastValue(sample, &cursor.phase, margin) / fullScale;
        cursor.advance(first + i + 1);
    }
}

void Renderer::Impl::renderNoiseValues(int64_t first, int32_t count, double *out)
{
    if (first != noiseNext)
        throw std::logic_error("noise is rendered in order");
    // The filter's state in locals for the loop, back in the engine after it.
    const uint64_t base = Mix(settings.seed);
    const bool pink = settings.kind == Kind::PinkNoise;
    const auto residue = pinkResidue, pole = pinkPole;
    auto v = pinkState;
    double previous = pinkPrevious;
    const double direct = pinkDirect, scale = noiseScale;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t n = first + i;
        // Uniform in [-1, 1) from 52 random bits.
        double x = double(int64_t(Mix(base + uint64_t(n)) >> 12)) * 0x1p-51 - 1.0;
        if (pink) {
            for (size_t k = 0; k < size_t(kPinkSections); ++k)
                v[k] = residue[k] * x + pole[k] * v[k];
            // A fixed order of additions: the same sum on every machine.
            const double sum = (((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])))
                               + ((v[8] + v[9]) + (v[10] + v[11]));
            const double filtered = direct * x + sum;
            x = (filtered + 0.08 * previous) * kSmoothing;
            previous = filtered;
        }
        double y = x * scale;
        if (n < fadeFrames || n >= total - fadeFrames) {
            for (int64_t m : {n, total - 1 - n}) {
                const u128 num = u128(m) * fadeNum;
                if (num < fadeDen / 4) {
                    const double s = SineOf(Turn{num, fadeDen}); // + and × only: the same everywhere
                    y *= s * s;
                }
            }
        }
        out[i] = y;
    }
    pinkState = v;
    pinkPrevious = previous;
    noiseNext = first + count;
}

namespace {

// Noise values rounded into `bytes`-byte integers, the same in every channel;
// no member is read in the loop, so the byte stores (which may alias
// anything) cost nothing more.
template <int Bytes>
void EncodeSame(const double *values, int32_t count, int channels, double limit, char *out)
{
    for (int32_t i = 0; i < count; ++i) {
        const double y = values[i];
        if (!(std::fabs(y) <= limit))
            throw NoiseClipped();
        const int64_t r = int64_t(Nearest(y));
        for (int channel = 0; channel < channels; ++channel, out += Bytes) {
            out[0] = char(r & 0xFF);
            out[1] = char((r >> 8) & 0xFF);
            if (Bytes == 3)
                out[2] = char((r >> 16) & 0xFF);
        }
    }
}

} // namespace

void Renderer::Impl::renderNoise(int64_t first, int32_t count, char *out)
{
    noiseValues.resize(size_t(count));
    renderNoiseValues(first, count, noiseValues.data());
    encodeNoise(first, count, noiseValues.data(), out);
}

void Renderer::Impl::encodeNoise(int64_t first, int32_t count, const double *values, char *out) const
{
    const int bytes = BytesPerSample(settings), channels = settings.channels;
    if (integers && !settings.dither) {
        if (bytes == 3)
            EncodeSame<3>(values, count, channels, fullScale, out);
        else
            EncodeSame<2>(values, count, channels, fullScale, out);
        return;
    }
    const double limit = integers ? fullScale : 1.0;
    const uint64_t seed = settings.seed;
    const bool dither = settings.dither;
    for (int32_t i = 0; i < count; ++i)
        for (int channel = 0; channel < channels; ++channel, out += bytes) {
            // Dither differs per channel; floats are the same in each.
            const double v = dither ? values[i] + double(DitherUnits(seed, first + i, channel)) * 0x1p-32 : values[i];
            if (!(std::fabs(v) <= limit))
                throw NoiseClipped();
            if (bytes == 4) {
                const float f = float(v);
                std::memcpy(out, &f, 4);
            } else {
                PutInteger(out, int64_t(Nearest(v)), bytes);
            }
        }
}

Renderer::Renderer(const SignalSettings &settings) : d(std::make_unique<Impl>(settings)) {}
Renderer::~Renderer() = default;

void Renderer::render(int64_t first, int32_t count, char *out)
{
    if (d->settings.kind == Kind::WhiteNoise || d->settings.kind == Kind::PinkNoise)
        d->renderNoise(first, count, out);
    else
        d->renderExact(first, count, out);
}

int64_t Renderer::frames() const { return d->total; }

void Renderer::renderNoiseValues(int64_t first, int32_t count, double *values)
{
    d->renderNoiseValues(first, count, values);
}

void Renderer::encodeNoise(int64_t first, int32_t count, const double *values, char *out) const
{
    d->encodeNoise(first, count, values, out);
}
int64_t Renderer::slowSamples() const { return d->slow; }
void Renderer::decideAllSlowly(bool on) { d->allSlow = on; }

double Renderer::Impl::noisePeak()
{
    // The noise from frame 0 as it will be written, without rounding, on this
    // engine's filter, which is then left as it was.
    const auto state = pinkState;
    const double previous = pinkPrevious;
    const int64_t next = noiseNext;
    pinkState = {};
    pinkPrevious = 0;
    noiseNext = 0;
    double peak = 0;
    std::vector<double> values(1 << 16);
    for (int64_t first = 0; first < total; first += int64_t(values.size())) {
        const int32_t count = int32_t(std::min<int64_t>(int64_t(values.size()), total - first));
        renderNoiseValues(first, count, values.data());
        for (int32_t i = 0; i < count; ++i)
            peak = std::max(peak, std::fabs(values[size_t(i)]));
    }
    pinkState = state;
    pinkPrevious = previous;
    noiseNext = next;
    return peak / fullScale;
}

NoiseClipped::NoiseClipped() : std::runtime_error("the noise passes full scale") {}

double NoisePeakBound(const SignalSettings &settings)
{
    // White noise stays within [-1, 1) times its scale, A·√3 of full scale.
    if (settings.kind == Kind::WhiteNoise) {
        const Renderer::Impl impl(settings);
        return impl.noiseScale / impl.fullScale;
    }
    return std::numeric_limits<double>::infinity();
}

double NoisePeak(const SignalSettings &settings)
{
    Renderer::Impl impl(settings);
    return impl.noisePeak();
}

int64_t NoiseLevelThatFits(const SignalSettings &settings, double peak)
{
    const bool integers = settings.bits != 32;
    const double step = integers && settings.dither ? 1.0 / double((int64_t(1) << (settings.bits - 1)) - 1) : 0.0;
    const double room = (1.0 - step) / peak;
    return int64_t(std::floor((settings.level.approx() + 20 * std::log10(room)) * 100));
}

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
