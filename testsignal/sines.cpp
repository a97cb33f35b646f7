// Sines and sweeps: the turns of the sine, the linear and the exponential
// sweep and the fades, rendered in double precision where that decides every
// sample, period by period where a sine repeats.

#include "testsignal/engine.h"

namespace testsignal {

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

template <bool Fused>
inline void Renderer::Impl::renderDirectLoop(int64_t first, int32_t count, char *out)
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

// The frames' loop: on processors with fused multiply-add the sweep's exact
// products come from fma() (the C library picks the instruction), elsewhere
// from splitting the factors; the same samples either way.
void Renderer::Impl::renderDirect(int64_t first, int32_t count, char *out)
{
    static const bool fused = __builtin_cpu_supports("fma");
    if (fused)
        renderDirectFused(first, count, out);
    else
        renderDirectLoop<false>(first, count, out);
}

// The loop compiled for processors with the instruction, so that fma() is
// the instruction itself rather than a call into the C library. Only the
// explicit fma() calls fuse: nothing else is contracted (-ffp-contract=off).
__attribute__((target("fma"))) void Renderer::Impl::renderDirectFused(int64_t first, int32_t count, char *out)
{
    renderDirectLoop<true>(first, count, out);
}

} // namespace testsignal
