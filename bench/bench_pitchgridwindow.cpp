// The 200-row pitch table written into the pitch-grid window's grid control.

#include "pitchgrid/pitchtable.h"
#include "widgets/qtext.h"
#include "widgets/stringgrid.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// The same table written into the window's grid control.
void Table200IntoTheGrid(benchmark::State &state)
{
    StringGrid grid(nullptr);
    for (auto _ : state) {
        PitchTable t = ComputePitchTable(200, 500, false);
        RoundDecimalTable(t);
        grid.setSize(11, 200);
        for (int c = 0; c < 11; ++c)
            for (int r = 0; r < 200; ++r)
                grid.setCell(c, r, Q(t[size_t(c)][size_t(r)]));
    }
}

} // namespace

BENCHMARK(Table200IntoTheGrid)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
