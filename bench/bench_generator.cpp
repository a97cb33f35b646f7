// Rendering the longest generator tone per shape, and one plot redraw at the
// design size.

#include "generator/plot.h"
#include "generator/synthesis.h"
#include "generator/tone.h"
#include "kit/reference.h"
#include "sound/waveimage.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {


void LongestTone(benchmark::State &state, Shape shape, const Weights &weights, long double frequency)
{
    for (auto _ : state) {
        WaveImage image = RenderToneImage(shape, weights, frequency, 1000);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * 441000);
}

// The plain formula, one ScaledSample per frame, for comparison.
void LongestTonePlain(benchmark::State &state)
{
    std::vector<int16_t> out(441000);
    for (auto _ : state) {
        for (int i = 0; i < 441000; ++i)
            out[i] = ScaledSample(Shape::Overtone, ref::kOrgelWeights, static_cast<long double>(i) * 440);
        benchmark::DoNotOptimize(out.data());
    }
}

// The longest chord of the loudspeaker test: 200 hundredths, four organ voices.
void LongestChord(benchmark::State &state)
{
    const std::array<long double, 8> f{294.2L, 352, 440, 588.5L, 0, 0, 0, 0};
    std::vector<int16_t> out(88200);
    for (auto _ : state) {
        RenderChordSamples(Shape::Overtone, ref::kOrgelWeights, f, 88200, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void PlotRedraw(benchmark::State &state, Shape shape, const Weights &weights)
{
    QImage image(839, 197, QImage::Format_RGB32);
    for (auto _ : state) {
        DrawWaveform(image, 440, {10, 4, 50, shape, &weights});
        benchmark::DoNotOptimize(image.bits());
    }
}

} // namespace

// 440 Hz repeats every 2205 frames; 1 Hz and 24989 Hz only every 44100, the
// longest period there is.
BENCHMARK_CAPTURE(LongestTone, sine_440, Shape::Sine, ref::kSineWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, sawtooth_440, Shape::Sawtooth, ref::kSineWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, square_440, Shape::Square, ref::kSineWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, orgel_440, Shape::Overtone, ref::kOrgelWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, extrem_440, Shape::Overtone, ref::kExtremWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, sine_1, Shape::Sine, ref::kSineWeights, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, sawtooth_24989, Shape::Sawtooth, ref::kSineWeights, 24989)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, square_24989, Shape::Square, ref::kSineWeights, 24989)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, orgel_1, Shape::Overtone, ref::kOrgelWeights, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, orgel_24989, Shape::Overtone, ref::kOrgelWeights, 24989)->Unit(benchmark::kMillisecond);
BENCHMARK(LongestTonePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(LongestChord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlotRedraw, orgel, Shape::Overtone, ref::kOrgelWeights)->Unit(benchmark::kMillisecond);
// The square costs next to nothing to compute: this is the drawing alone.
BENCHMARK_CAPTURE(PlotRedraw, square, Shape::Square, ref::kSineWeights)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Text drawing needs a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
