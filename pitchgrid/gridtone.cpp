#include "pitchgrid/gridtone.h"

#include "base/errors.h"
#include "base/services.h"
#include "sound/audiooutput.h"
#include "sound/exactsine.h"
#include "sound/period.h"
#include "sound/waveimage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr int kFade = 500;
constexpr int64_t kPeriod = exactsine::kPeriod;

// The phase product as the engine hands it on: extended, then double.
double Phase(int32_t i, double f)
{
    return static_cast<double>(static_cast<long double>(i) * static_cast<long double>(f));
}

// Frames first .. first+count-1 of one voice at frequency f, times 8 (eight
// equal voices), into out[0 .. count-1], with the sines in double precision
// where that cannot change the rounded value (the margin of exactsine.h, for
// arguments rounded to double).
//
// When f has few binary places, i·f is exact and the tone repeats after a
// whole number of 44100-periods of x: one period is computed, each sine from
// x reduced exactly modulo 44100. Otherwise the sines come from a rotation by
// the phase step, restarted from an exact reduction every 1024 frames.
void RenderVoice(double f, int32_t first, int32_t count, int16_t *out)
{
    using exactsine::kRadiansPerX;
    const double largest = std::fabs(f) * (static_cast<double>(first) + count);

    int32_t period = count;
    const double scaled = f * 1024.0;
    const bool periodic = scaled == std::trunc(scaled) && largest * 1024.0 < 9e15;
    if (periodic) {
        // f = m / 1024: x repeats modulo 44100 after 44100·1024 / gcd(m, 44100·1024) frames.
        const int64_t m = static_cast<int64_t>(std::fabs(scaled));
        const int64_t whole = kPeriod * 1024;
        period = static_cast<int32_t>(std::min<int64_t>(whole / std::gcd(m == 0 ? whole : m, whole), count));
    }
    const double margin = exactsine::TieMargin(
        4000.0, largest * kRadiansPerX, exactsine::kDoubleArgument,
        periodic ? exactsine::kDirectPath : exactsine::kRotationPath);

    std::vector<int32_t> exact;
    auto put = [&](int32_t j, double x, double sine) {
        int64_t rounded = 0;
        if (x != 0 && !exactsine::RoundClearOfTie(sine * 4000.0, margin, rounded)) {
            exact.push_back(j);
            out[j] = 0;
        } else {
            out[j] = static_cast<int16_t>(x == 0 ? 0 : 8 * static_cast<int>(rounded));
        }
    };
    if (periodic) {
        for (int32_t j = 0; j < period; ++j) {
            const double x = Phase(first + j, f);
            put(j, x, std::sin(std::fmod(x, static_cast<double>(kPeriod)) * kRadiansPerX));
        }
    } else {
        exactsine::Rotation rotation(std::fmod(f, static_cast<double>(kPeriod)) * kRadiansPerX);
        exactsine::InRotationRuns(
            count,
            [&](int32_t start) {
                rotation.restart(std::fmod(Phase(first + start, f), static_cast<double>(kPeriod)) * kRadiansPerX);
            },
            [&](int32_t j) {
                put(j, Phase(first + j, f), rotation.sine());
                rotation.advance();
            });
    }

    RepeatPeriod(out, count, period, exact,
                 [f, first](int32_t j) { return static_cast<int16_t>(8 * SineSample(Phase(first + j, f))); });
}

// Samples first .. first+count-1 of a grid chord of n frames: faded in and
// out over 500 frames, the last frame silent.
void RenderGridSamples(int32_t n, const std::array<double, 8> &f, int32_t first, int32_t count, int16_t *out)
{
    const int32_t rendered = n - 1;
    const int32_t voiced = std::clamp(rendered - first, 0, count);
    std::fill(out + voiced, out + count, int16_t(0));
    const bool oneVoice = std::all_of(f.begin(), f.end(), [&](double v) { return v == f[0]; });
    if (oneVoice && f[0] != 0) {
        RenderVoice(f[0], first, voiced, out);
    } else {
        std::array<double, 8> x;
        for (int32_t j = 0; j < voiced; ++j) {
            for (int k = 0; k < 8; ++k)
                x[k] = Phase(first + j, f[k]);
            out[j] = SineChordSample(x);
        }
    }
    const int32_t last = n - 2;
    for (int32_t j = 0; j < voiced; ++j) {
        const int32_t i = first + j;
        int32_t s = out[j];
        if (i < kFade)
            s = s * i / kFade;
        if (i > last - kFade)
            s = s * (last - i) / kFade;
        out[j] = static_cast<int16_t>(s);
    }
}

} // namespace

int16_t SineSample(double x) { return checked::to16(exactsine::ExactPartial(static_cast<long double>(x), 1, 32000)); }

int16_t SineChordSample(const std::array<double, 8> &x)
{
    if (x[0] == 0)
        return 0;
    int16_t last = SineSample(x[0]);
    int16_t sum = last;
    for (int k = 1; k < 8; ++k) {
        if (x[k] == 0)
            return sum;
        if (x[k] != x[k - 1])
            last = SineSample(x[k]);
        sum = checked::to16(int32_t(sum) + last);
    }
    return sum;
}

WaveImage RenderGridChord(Hundredths hundredths, const std::array<double, 8> &f)
{
    WaveImage image = NewWaveImage(hundredths);
    if (hundredths == 0)
        return image;
    const int32_t n = image.declaredFrames();
    std::vector<int16_t> samples(static_cast<size_t>(n));
    RenderGridSamples(n, f, 0, n, samples.data());
    image.appendMono(samples.data(), n);
    return image;
}

WaveImage RenderGridPiece(Hundredths hundredths, const std::array<double, 8> &f, int32_t first, int32_t count)
{
    const int32_t n = SizesFor(hundredths).frames;
    count = std::clamp(n - first, 0, count);
    WaveImage image = NewFramesImage(count);
    std::vector<int16_t> samples(static_cast<size_t>(count));
    RenderGridSamples(n, f, first, count, samples.data());
    image.appendMono(samples.data(), count);
    return image;
}

void PlayGridChord(Hundredths hundredths, const std::array<double, 8> &f, const std::function<bool()> &holding)
{
    const WaveImage image = RenderGridChord(hundredths, f);
    do {
        PlayWaveImage(image);
        PumpMessages();
    } while (holding());
}

void PlayGridTone(Hundredths hundredths, double frequency, const std::function<bool()> &holding)
{
    std::array<double, 8> f;
    f.fill(frequency);
    PlayGridChord(hundredths, f, holding);
}
