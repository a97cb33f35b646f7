#include "generator/synthesis.h"

#include "base/errors.h"
#include "sound/exactsine.h"
#include "sound/period.h"
#include "base/numbertext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

Weights PartialWeights{};

using exactsine::ExactPartial;
using exactsine::kHalfRate;
using exactsine::kPeriod;
using exactsine::kPi;

void ReadOvertoneWeights(std::array<std::string, 6> &texts, Weights &weights)
{
    std::array<int32_t, 6> p{};
    for (int k = 0; k < 6; ++k) {
        if (!TryStrToInt(texts[k], p[k])) {
            texts[k] = "0";
            p[k] = 0;
        }
        weights[k + 1] = p[k];
    }
    int32_t total = checked::add(p[0], 100);
    for (int k = 1; k < 6; ++k)
        total = checked::add(total, p[k]);
    if (total == 0)
        throw DivisionByZeroError();
    weights[0] = static_cast<int32_t>(3200000u / static_cast<uint32_t>(total));
    for (int k = 0; k < 6; ++k)
        weights[k + 1] = checked::mul(p[k], 32000) / total;
}

long double SawtoothShape(long double t)
{
    return (truncl(t / 2.0L) * 2.0L + 1.0L) - t;
}

namespace {

// Round(sin(((x × n) × π) / 22050) × w / 8) in double precision where that
// cannot change the result: the argument is reduced exactly modulo one period
// first (see exactsine.h for the margin).
int64_t FastPartial(long double x, int n, int32_t w)
{
    const long double xn = x * static_cast<long double>(n);
    if (!std::isfinite(xn))
        return ExactPartial(x, n, w);
    const double reduced = static_cast<double>(fmodl(xn, static_cast<long double>(kPeriod)));
    const double scale = static_cast<double>(w) / 8.0;
    const double y = std::sin(reduced * exactsine::kRadiansPerX) * scale;
    const double argument = std::fabs(static_cast<double>(xn)) * exactsine::kRadiansPerX;
    int64_t rounded = 0;
    if (!exactsine::RoundClearOfTie(
            y, exactsine::TieMargin(scale, argument, exactsine::kExtendedArgument, exactsine::kDirectPath), rounded))
        return ExactPartial(x, n, w);
    return rounded;
}

template <bool Fast>
int16_t Sample(Shape shape, const Weights &weights, long double x)
{
    switch (shape) {
    case Shape::Sine:
        if (Fast)
            return checked::to16(FastPartial(x, 1, 32000));
        return checked::to16(checked::round(sinl(x * kPi / 22050.0L) * 32000.0L / 8.0L));
    case Shape::Sawtooth:
        return checked::to16(checked::round(SawtoothShape(x / 22050.0L) * 32000.0L / 8.0L));
    case Shape::Square:
        return (checked::round(x / 22050.0L) % 2 != 0) ? 4000 : -4000;
    case Shape::Overtone:
        break;
    }
    auto part = [x](int n, int32_t w) { return Fast ? FastPartial(x, n, w) : ExactPartial(x, n, w); };
    int64_t v = checked::to16(part(1, weights[0]));
    for (int n = 2; n <= 7; ++n) {
        const int32_t w = weights[n - 1];
        if (w > 0)
            v = checked::to16(checked::add64(v, part(n, w)));
    }
    return static_cast<int16_t>(v);
}

} // namespace

int16_t GeneratorSample(Shape shape, const Weights &weights, long double x)
{
    return Sample<false>(shape, weights, x);
}

int16_t GeneratorSampleFast(Shape shape, const Weights &weights, long double x)
{
    return Sample<true>(shape, weights, x);
}

int16_t ScaledSample(Shape shape, const Weights &weights, long double x)
{
    const int16_t s = GeneratorSample(shape, weights, x);
    return checked::to16(int64_t(s) * 8);
}

int16_t ScaledSampleFast(Shape shape, const Weights &weights, long double x)
{
    const int16_t s = GeneratorSampleFast(shape, weights, x);
    return checked::to16(int64_t(s) * 8);
}

int16_t ChordSample(Shape shape, const Weights &weights, const std::array<long double, 8> &p)
{
    if (p[0] == 0)
        return 0;
    int16_t prev = GeneratorSample(shape, weights, p[0]);
    int16_t sum = prev;
    for (int k = 1; k < 8; ++k) {
        if (p[k] == 0)
            return sum;
        if (p[k] != p[k - 1])
            prev = GeneratorSample(shape, weights, p[k]);
        sum = checked::to16(checked::add(sum, prev));
    }
    return sum;
}

// --- Rendering a whole tone -------------------------------------------------
//
// For a whole frequency f every argument x = i·f is a whole number, and every
// shape depends only on x mod 44100 (the sine through sin(x·π/22050), the
// sawtooth and the square through x/22050 modulo 2; the sawtooth never comes
// near a rounding tie, the square's ties at odd multiples of 11025 are exact
// and go to the even neighbour). The tone is therefore periodic in
// P = 44100 / gcd(f, 44100) frames: one period is computed and repeated.
//
// Within the period the sine partials come from tables of
// Round(sin(k·π/22050) × w / 8) for every k, computed in double precision. An
// entry that lies so close to a rounding tie that the extended computation at
// a large argument might round the other way is marked, and every frame that
// meets such an entry takes the exact extended formula at its own argument.

namespace {

// The frames of one period of a sine or overtone tone; `exact` collects the
// frames that need the extended formula.
void SinePeriod(Shape shape, const Weights &weights, long double frequency, int64_t f, int32_t count,
                int32_t frames, int16_t *out, std::vector<int32_t> &exact)
{
    struct Partial {
        double scale;
        double margin;
        int32_t phaseStep; // (f·n) mod 44100
    };
    std::array<Partial, 7> partials;
    int used = 0;
    const Weights sine{32000, 0, 0, 0, 0, 0, 0};
    const Weights &w = shape == Shape::Sine ? sine : weights;

    // Exact double sines of whole k; the margin covers the extended formula
    // at the largest argument of this tone. Looked up per frame, not per
    // table entry: a short tone needs far fewer than a period's 44 100.
    const double *sines = exactsine::WholeSines();
    const double largestArg = static_cast<double>(static_cast<long double>(frames) * frequency * 7.0L * kPi / kHalfRate);
    // The fundamental always; the overtones when their weight is above 0.
    for (int n = 1; n <= 7; ++n) {
        if (n > 1 && w[n - 1] <= 0)
            continue;
        const double scale = static_cast<double>(w[n - 1]) / 8.0;
        partials[used++] = {scale,
                            exactsine::TieMargin(scale, largestArg, exactsine::kExtendedArgument, exactsine::kDirectPath),
                            static_cast<int32_t>((f * n) % kPeriod)};
    }

    std::array<int32_t, 7> phase{};
    for (int32_t i = 0; i < count; ++i) {
        int64_t v = 0;
        bool needsExact = false;
        for (int n = 0; n < used; ++n) {
            const int32_t t = exactsine::WholeSinePartial(sines[phase[n]], partials[n].scale, partials[n].margin);
            phase[n] += partials[n].phaseStep;
            if (phase[n] >= kPeriod)
                phase[n] -= kPeriod;
            if (t == exactsine::kNearTie)
                needsExact = true;
            else if (!needsExact)
                v = n == 0 ? checked::to16(t) : checked::to16(v + t);
        }
        if (needsExact) {
            exact.push_back(i);
            out[i] = 0;
        } else {
            out[i] = checked::to16(v * 8); // ScaledSample's range check
        }
    }
}

// The sawtooth and the square at a whole argument x >= 0, in integers. With
// x = 44100q + r the sawtooth is 4000 - 80r/441, which is never within 1/882
// of a half, far more than the extended formula's rounding error; the square
// rounds x/22050, whose halves are exact in extended precision too.
int32_t WholeSawtooth(int64_t x)
{
    const int64_t r = x % kPeriod;
    return static_cast<int32_t>(4000 - (160 * r + 441) / 882);
}

int32_t WholeSquare(int64_t x)
{
    int64_t n = x / kHalfRate;
    const int64_t twice = 2 * (x % kHalfRate);
    if (twice > kHalfRate || (twice == kHalfRate && n % 2 != 0))
        ++n;
    return n % 2 != 0 ? 4000 : -4000;
}

// GeneratorSample(i × f) for i = 0 .. frames-1 at any frequency. The sines
// of every partial come from a rotation by its phase step, restarted from an
// exact reduction of the argument every 1024 frames; a frame where a value
// lies near a rounding tie takes the extended formula at its own argument.
// When f has few binary places (m/1024), i·f is exact and the voice repeats
// after 44100·1024 / gcd(m, 44100·1024) frames: one period is computed and
// repeated, the frames near a tie recomputed in every period.
void VoiceSamples(Shape shape, const Weights &weights, long double f, int32_t frames, int16_t *out)
{
    if (shape != Shape::Sine && shape != Shape::Overtone) {
        for (int32_t i = 0; i < frames; ++i)
            out[i] = GeneratorSample(shape, weights, static_cast<long double>(i) * f);
        return;
    }
    struct Partial {
        int n;
        double scale, margin;
        exactsine::Rotation rotation;
    };
    const Weights sine{32000, 0, 0, 0, 0, 0, 0};
    const Weights &w = shape == Shape::Sine ? sine : weights;
    const double largestArg = std::fabs(static_cast<double>(f)) * frames * 7.0 * exactsine::kRadiansPerX;

    int32_t period = frames;
    const long double scaled = f * 1024.0L;
    if (scaled == truncl(scaled) && fabsl(scaled) * frames * 7.0L < 9e18L) {
        const int64_t m = static_cast<int64_t>(fabsl(scaled));
        const int64_t whole = int64_t(kPeriod) * 1024;
        period = static_cast<int32_t>(std::min<int64_t>(whole / std::gcd(m == 0 ? whole : m, whole), frames));
    }

    std::array<Partial, 7> partials;
    int count = 0;
    for (int n = 1; n <= 7; ++n) {
        if (n > 1 && w[n - 1] <= 0)
            continue;
        Partial &p = partials[count++];
        p.n = n;
        p.scale = static_cast<double>(w[n - 1]) / 8.0;
        p.margin = exactsine::TieMargin(p.scale, largestArg, exactsine::kExtendedArgument, exactsine::kRotationPath);
        p.rotation = exactsine::Rotation(static_cast<double>(fmodl(f * n, static_cast<long double>(kPeriod)))
                                         * exactsine::kRadiansPerX);
    }
    static thread_local std::vector<int32_t> exact;
    exact.clear();
    exactsine::InRotationRuns(
        period,
        [&](int32_t start) {
            const long double x0 = static_cast<long double>(start) * f;
            for (int k = 0; k < count; ++k)
                partials[k].rotation.restart(
                    static_cast<double>(fmodl(x0 * partials[k].n, static_cast<long double>(kPeriod)))
                    * exactsine::kRadiansPerX);
        },
        [&](int32_t i) {
            int64_t v = 0;
            bool nearTie = false;
            for (int k = 0; k < count; ++k) {
                Partial &p = partials[k];
                int64_t t = 0;
                if (!exactsine::RoundClearOfTie(p.rotation.sine() * p.scale, p.margin, t))
                    nearTie = true;
                else if (!nearTie)
                    v = k == 0 ? checked::to16(t) : checked::to16(checked::add64(v, t));
                p.rotation.advance();
            }
            if (nearTie) {
                exact.push_back(i);
                out[i] = 0;
            } else {
                out[i] = static_cast<int16_t>(v);
            }
        });
    RepeatPeriod(out, frames, period, exact,
                 [&](int32_t i) { return GeneratorSample(shape, weights, static_cast<long double>(i) * f); });
}

} // namespace

void RenderScaledSamples(Shape shape, const Weights &weights, long double frequency, int32_t frames,
                         int16_t *out)
{
    // i·f·7 must stay a whole number well inside 64 bits.
    const bool whole = frequency >= 0 && frequency <= 1e9L && frequency == truncl(frequency);
    if (!whole || frames <= 0) {
        VoiceSamples(shape, weights, frequency, std::max(frames, 0), out);
        for (int32_t i = 0; i < frames; ++i)
            out[i] = checked::to16(int64_t(out[i]) * 8); // ScaledSample's range check
        return;
    }
    const int64_t f = static_cast<int64_t>(frequency);
    const int32_t period = kPeriod / std::gcd(static_cast<int32_t>(f % kPeriod), kPeriod);
    const int32_t count = std::min(period, frames);

    static thread_local std::vector<int32_t> exact;
    exact.clear();
    if (shape == Shape::Sine || shape == Shape::Overtone) {
        SinePeriod(shape, weights, frequency, f, count, frames, out, exact);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const int64_t x = static_cast<int64_t>(i) * f;
            out[i] = static_cast<int16_t>(8 * (shape == Shape::Sawtooth ? WholeSawtooth(x) : WholeSquare(x)));
        }
    }

    RepeatPeriod(out, frames, count, exact, [&](int32_t i) {
        return ScaledSample(shape, weights, static_cast<long double>(i) * frequency);
    });
}

void RenderChordSamples(Shape shape, const Weights &weights, const std::array<long double, 8> &f, int32_t frames,
                        int16_t *out)
{
    // Every argument is f_k × i: the voices end at the first f_k of 0, and
    // at frame 0 all arguments are 0.
    int voices = 0;
    while (voices < 8 && f[voices] != 0)
        ++voices;
    std::fill(out, out + frames, int16_t(0));
    if (voices == 0 || frames <= 1)
        return;
    std::vector<int16_t> voice(static_cast<size_t>(frames));
    std::vector<int32_t> sum(static_cast<size_t>(frames), 0);
    for (int k = 0; k < voices; ++k) {
        // An equal neighbour has the same samples; ChordSample reuses them too.
        if (k == 0 || f[k] != f[k - 1])
            VoiceSamples(shape, weights, f[k], frames, voice.data());
        for (int32_t i = 1; i < frames; ++i)
            sum[i] = k == 0 ? voice[i] : checked::to16(sum[i] + voice[i]);
    }
    for (int32_t i = 1; i < frames; ++i)
        out[i] = static_cast<int16_t>(sum[i]);
}
