// The longest grid tone the window asks for in normal use (10 s), and the
// 200-row pitch table: the engine alone, without widgets.

#include "pitchgrid/pitchtable.h"
#include "pitchgrid/gridtone.h"
#include "sound/waveimage.h"

#include <benchmark/benchmark.h>

namespace {

void LongestGridTone(benchmark::State &state, double frequency)
{
    std::array<double, 8> f;
    f.fill(frequency);
    for (auto _ : state) {
        WaveImage image = RenderGridChord(1000, f);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * 441000);
}

// The plain formula, one extended sine per frame, for comparison.
void LongestGridTonePlain(benchmark::State &state)
{
    std::vector<int16_t> out(441000);
    for (auto _ : state) {
        for (int i = 0; i < 441000; ++i)
            out[i] = SineSample(double(static_cast<long double>(i) * 440.0L));
        benchmark::DoNotOptimize(out.data());
    }
}

void Table200(benchmark::State &state)
{
    for (auto _ : state) {
        PitchTable t = ComputePitchTable(200, 500, false);
        RoundDecimalTable(t);
        benchmark::DoNotOptimize(t.data());
    }
}

} // namespace

// A cell's frequency is whole; typed ones may have decimals.
BENCHMARK_CAPTURE(LongestGridTone, cell_440, 440.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestGridTone, cell_21096, 21096.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestGridTone, typed_1000_5, 1000.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongestGridTone, typed_293_665, 293.665)->Unit(benchmark::kMillisecond);
BENCHMARK(LongestGridTonePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(Table200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
