// White and pink noise: the pink filter's design at 160 bits, the noise
// rendered in order and rounded, its peak and the level that fits.

#include "testsignal/engine.h"

namespace testsignal {

void Renderer::Impl::designNoise()
{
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
    if (settings.kind == Kind::PinkNoise && settings.bandLow.units > 0 && settings.bandHigh.units > 0)
        designBand();
}

void Renderer::Impl::designBand()
{
    // Butterworth of the 4th order: two sections of Q 1/(2·cos(π/8)) and
    // 1/(2·cos(3π/8)) at each edge (the audio EQ cookbook's forms).
    band = true;
    const double q[2] = {0.54119610014619698, 1.3065629648763766};
    auto section = [this](int k, double f, double qk, bool high) {
        const double w = 2 * M_PI * f / settings.rate, alpha = std::sin(w) / (2 * qk), c = std::cos(w);
        const double a0 = 1 + alpha;
        const double b0 = high ? (1 + c) / 2 : (1 - c) / 2, b1 = high ? -(1 + c) : 1 - c;
        bandCoefficients[size_t(k)] = {b0 / a0, b1 / a0, b0 / a0, -2 * c / a0, (1 - alpha) / a0};
    };
    for (int k = 0; k < 2; ++k) {
        section(k, settings.bandLow.approx(), q[k], true);
        section(2 + k, settings.bandHigh.approx(), q[k], false);
    }
    // The level: the RMS of the noise as it comes out, outside the fades.
    std::vector<double> values(1 << 16);
    double sum = 0;
    int64_t counted = 0;
    const bool faded = fadeFrames > 0 && total > 2 * fadeFrames;
    for (int64_t first = 0; first < total; first += int64_t(values.size())) {
        const int32_t count = int32_t(std::min<int64_t>(int64_t(values.size()), total - first));
        renderNoiseValues(first, count, values.data());
        for (int32_t i = 0; i < count; ++i)
            if (!faded || (first + i >= fadeFrames && first + i < total - fadeFrames)) {
                sum += values[size_t(i)] * values[size_t(i)];
                ++counted;
            }
    }
    if (sum > 0)
        noiseScale *= amplitudeTimesScale / std::sqrt(sum / double(counted));
    pinkState = {};
    pinkPrevious = 0;
    bandState = {};
    noiseNext = 0;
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

namespace {
// Two doubles in one register (SSE2 on x86-64, NEON on ARM); each lane is
// computed as a double alone would be.
typedef double Pair __attribute__((vector_size(16)));
} // namespace

void Renderer::Impl::renderNoiseValues(int64_t first, int32_t count, double *out)
{
    if (first != noiseNext)
        throw std::logic_error("noise is rendered in order");
    // The filter's state in locals for the loop, back in the engine after it.
    const uint64_t base = Mix(settings.seed);
    const bool pink = settings.kind == Kind::PinkNoise;
    // The twelve sections in pairs of lanes, two sections a vector: the
    // same products and sums as one at a time, in half the instructions.
    // The lanes pair the sections so that the vectors' sums are the sum's
    // own order, ((v0 + v1) + (v2 + v3)) + ((v4 + v5) + (v6 + v7)) and
    // (v8 + v9) + (v10 + v11): A = (v0, v4), B = (v1, v5), C = (v2, v6),
    // D = (v3, v7), E = (v8, v10), F = (v9, v11).
    static_assert(kPinkSections == 12);
    static constexpr int kLane[6][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {8, 10}, {9, 11}};
    Pair residue[6], pole[6], v[6];
    for (int j = 0; j < 6; ++j) {
        residue[j] = Pair{pinkResidue[size_t(kLane[j][0])], pinkResidue[size_t(kLane[j][1])]};
        pole[j] = Pair{pinkPole[size_t(kLane[j][0])], pinkPole[size_t(kLane[j][1])]};
        v[j] = Pair{pinkState[size_t(kLane[j][0])], pinkState[size_t(kLane[j][1])]};
    }
    double previous = pinkPrevious;
    const double direct = pinkDirect, scale = noiseScale;
    // Three passes over the block, each a short loop the processor can run
    // ahead in: the random numbers, the filter, the level and fades.
    for (int32_t i = 0; i < count; ++i) {
        // Uniform in [-1, 1) from 52 random bits.
        out[i] = double(int64_t(Mix(base + uint64_t(first + i)) >> 12)) * 0x1p-51 - 1.0;
    }
    if (pink)
        for (int32_t i = 0; i < count; ++i) {
            const double x = out[i];
            const Pair xx{x, x};
            for (int j = 0; j < 6; ++j)
                v[j] = residue[j] * xx + pole[j] * v[j];
            // A fixed order of additions: the same sum on every machine.
            const Pair ad = (v[0] + v[1]) + (v[2] + v[3]), ef = v[4] + v[5];
            const double sum = (ad[0] + ad[1]) + (ef[0] + ef[1]);
            const double filtered = direct * x + sum;
            out[i] = (filtered + 0.08 * previous) * kSmoothing;
            previous = filtered;
        }
    if (band)
        for (size_t k = 0; k < bandCoefficients.size(); ++k) {
            const auto &c = bandCoefficients[k];
            double s1 = bandState[k][0], s2 = bandState[k][1];
            for (int32_t i = 0; i < count; ++i) { // transposed direct form II
                const double x = out[i], y = c[0] * x + s1;
                s1 = c[1] * x - c[3] * y + s2;
                s2 = c[2] * x - c[4] * y;
                out[i] = y;
            }
            bandState[k] = {s1, s2};
        }
    for (int32_t i = 0; i < count; ++i)
        out[i] *= scale;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t n = first + i;
        if (n >= fadeFrames && n < total - fadeFrames) {
            i = int32_t(std::min<int64_t>(count, total - fadeFrames - first)) - 1; // on to the fade out
            continue;
        }
        for (int64_t m : {n, total - 1 - n}) {
            const u128 num = u128(m) * fadeNum;
            if (num < fadeDen / 4) {
                const double s = SineOf(Turn{num, fadeDen}); // + and × only: the same everywhere
                out[i] *= s * s;
            }
        }
    }
    for (int j = 0; j < 6; ++j) {
        pinkState[size_t(kLane[j][0])] = v[j][0];
        pinkState[size_t(kLane[j][1])] = v[j][1];
    }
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

double Renderer::Impl::noisePeak()
{
    // The noise from frame 0 as it will be written, without rounding, on this
    // engine's filter, which is then left as it was.
    const auto state = pinkState;
    const auto bandWas = bandState;
    const double previous = pinkPrevious;
    const int64_t next = noiseNext;
    pinkState = {};
    bandState = {};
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
    bandState = bandWas;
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

} // namespace testsignal
