#include "generator/synthesis.h"

#include "platform/errors.h"

#include <cmath>
#include <limits>
#include <vector>

Weights PartialWeights{};

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr int32_t kHalfRate = 22050;
constexpr int32_t kPeriod = 2 * kHalfRate; // x steps per full cycle of sin(x·π/22050)

// Round(sin(((x × n) × π) / 22050) × w / 8), the step every sine partial takes.
int64_t partial(long double x, int n, int32_t w)
{
    const long double arg = ((x * static_cast<long double>(n)) * kPi) / 22050.0L;
    return checked::round(sinl(arg) * static_cast<long double>(w) / 8.0L);
}

} // namespace

void ReadOvertoneWeights(std::array<QString, 6> &texts, Weights &weights)
{
    std::array<int32_t, 6> p{};
    for (int k = 0; k < 6; ++k) {
        if (!TryStrToInt(texts[k], p[k])) {
            texts[k] = QStringLiteral("0");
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

int16_t GeneratorSample(Shape shape, const Weights &weights, long double x)
{
    switch (shape) {
    case Shape::Sine:
        return checked::to16(checked::round(sinl(x * kPi / 22050.0L) * 32000.0L / 8.0L));
    case Shape::Sawtooth:
        return checked::to16(checked::round(SawtoothShape(x / 22050.0L) * 32000.0L / 8.0L));
    case Shape::Square:
        return (checked::round(x / 22050.0L) % 2 != 0) ? 4000 : -4000;
    case Shape::Overtone:
        break;
    }
    int64_t v = checked::to16(partial(x, 1, weights[0]));
    for (int n = 2; n <= 7; ++n) {
        const int32_t w = weights[n - 1];
        if (w > 0)
            v = checked::to16(checked::add64(v, partial(x, n, w)));
    }
    return static_cast<int16_t>(v);
}

int16_t ScaledSample(Shape shape, const Weights &weights, long double x)
{
    const int16_t s = GeneratorSample(shape, weights, x);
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
// For a whole frequency f every argument x = i·f is a whole number, and the
// sine of partial n depends only on (i·f·n) mod 44100. A table per partial
// then holds Round(sin(k·π/22050) × w / 8) for every k. The table is computed
// in double precision; an entry whose value lies so close to a rounding tie
// that the extended computation at a large argument might round the other
// way is marked, and such samples take the exact extended formula.

namespace {

constexpr int32_t kExact = std::numeric_limits<int32_t>::min();

const std::vector<double> &SineTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(kPeriod);
        for (int k = 0; k < kPeriod; ++k)
            t[k] = std::sin(static_cast<double>(k) * M_PI / kHalfRate);
        return t;
    }();
    return table;
}

// Round(sin(k·π/22050) × w / 8) for every k, or kExact near a tie. `slack`
// bounds the difference between this double value and the extended one.
void FillPartialTable(int32_t w, double slack, std::vector<int32_t> &table)
{
    const std::vector<double> &sine = SineTable();
    table.resize(kPeriod);
    const double scale = static_cast<double>(w) / 8.0;
    for (int k = 0; k < kPeriod; ++k) {
        const double y = sine[k] * scale;
        const double nearest = std::nearbyint(y);
        const double distanceToTie = 0.5 - std::fabs(y - nearest);
        if (distanceToTie <= slack || std::fabs(nearest) > 2147483647.0)
            table[k] = kExact;
        else
            table[k] = static_cast<int32_t>(nearest);
    }
}

bool HasWholeArguments(long double frequency, int32_t frames, int64_t &step)
{
    // i·f·7 must stay a whole number well inside 64 bits.
    if (!(frequency >= 0 && frequency <= 1e9L) || frequency != truncl(frequency) || frames < 0)
        return false;
    step = static_cast<int64_t>(frequency);
    return true;
}

} // namespace

void RenderScaledSamples(Shape shape, const Weights &weights, long double frequency, int32_t frames,
                         int16_t *out)
{
    int64_t f = 0;
    if ((shape != Shape::Sine && shape != Shape::Overtone) || !HasWholeArguments(frequency, frames, f)) {
        for (int32_t i = 0; i < frames; ++i)
            out[i] = ScaledSample(shape, weights, static_cast<long double>(i) * frequency);
        return;
    }

    // The partials in play: the fundamental always, the others when their
    // weight is above 0. The sine is the fundamental at weight 32000.
    struct Partial {
        int n;
        int32_t w;
        int64_t phaseStep; // (f·n) mod 44100
        int64_t phase;
        std::vector<int32_t> table;
    };
    static thread_local std::vector<Partial> partials;
    partials.clear();
    const Weights sineWeights{32000, 0, 0, 0, 0, 0, 0};
    const Weights &w = shape == Shape::Sine ? sineWeights : weights;

    // The extended argument carries a relative error of a few 2^-64, which at
    // the largest argument of this tone moves the sine by up to `argError`.
    const long double largestArg = static_cast<long double>(frames) * frequency * 7.0L * kPi / kHalfRate;
    const double argError = static_cast<double>(largestArg) * 1e-18 + 1e-18;
    for (int n = 1; n <= 7; ++n) {
        if (n > 1 && w[n - 1] <= 0)
            continue;
        Partial p{n, w[n - 1], (f * n) % kPeriod, 0, {}};
        const double magnitude = std::fabs(static_cast<double>(p.w)) / 8.0;
        FillPartialTable(p.w, magnitude * (argError + 1e-14) + 1e-9, p.table);
        partials.push_back(std::move(p));
    }

    for (int32_t i = 0; i < frames; ++i) {
        int64_t v = 0;
        bool first = true;
        for (Partial &p : partials) {
            int64_t t = p.table[p.phase];
            if (t == kExact)
                t = partial(static_cast<long double>(i) * frequency, p.n, p.w);
            if (first) {
                v = checked::to16(t);
                first = false;
            } else {
                v = checked::to16(checked::add64(v, t));
            }
            p.phase += p.phaseStep;
            if (p.phase >= kPeriod)
                p.phase -= kPeriod;
        }
        out[i] = checked::to16(v * 8); // ScaledSample's range check
    }
}
