// The renderer: its constants from the settings, the factors of a sample,
// and the calls the command line makes.

#include "testsignal/engine.h"

namespace testsignal {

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

    if (noise)
        designNoise();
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

} // namespace testsignal
