// Rendering the longest generator tone per shape, and one plot redraw at the
// design size.

#include "plot/plot.h"
#include "generator/synthesis.h"
#include "generator/tone.h"
#include "generator/shapes.h"
#include "sound/waveimage.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace bw {
// The presets' weights, as the window reads them from its overtone edits.
const Weights kSineWeights{32000, 0, 0, 0, 0, 0, 0};
const Weights kOrgelWeights = PresetWeights(kShapeChoices[3].percentages);
const Weights kExtremWeights = PresetWeights(kShapeChoices[4].percentages);
} // namespace bw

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
            out[i] = ScaledSample(Shape::Overtone, bw::kOrgelWeights, static_cast<long double>(i) * 440);
        benchmark::DoNotOptimize(out.data());
    }
}

// The longest chord of the loudspeaker test: 200 hundredths, four organ voices.
void LongestChord(benchmark::State &state)
{
    const std::array<long double, 8> f{294.2L, 352, 440, 588.5L, 0, 0, 0, 0};
    std::vector<int16_t> out(88200);
    for (auto _ : state) {
        RenderChordSamples(Shape::Overtone, bw::kOrgelWeights, f, 88200, out.data());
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
BENCHMARK_CAPTURE(LongestTone, sine_440, Shape::Sine, bw::kSineWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, sawtooth_440, Shape::Sawtooth, bw::kSineWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, square_440, Shape::Square, bw::kSineWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, orgel_440, Shape::Overtone, bw::kOrgelWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, extrem_440, Shape::Overtone, bw::kExtremWeights, 440)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, sine_1, Shape::Sine, bw::kSineWeights, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, sawtooth_24989, Shape::Sawtooth, bw::kSineWeights, 24989)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, square_24989, Shape::Square, bw::kSineWeights, 24989)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, orgel_1, Shape::Overtone, bw::kOrgelWeights, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestTone, orgel_24989, Shape::Overtone, bw::kOrgelWeights, 24989)->Unit(benchmark::kMillisecond);
BENCHMARK(LongestTonePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(LongestChord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlotRedraw, orgel, Shape::Overtone, bw::kOrgelWeights)->Unit(benchmark::kMillisecond);
// The square costs next to nothing to compute: this is the drawing alone.
BENCHMARK_CAPTURE(PlotRedraw, square, Shape::Square, bw::kSineWeights)->Unit(benchmark::kMillisecond);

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
