// Whole processes side by side: every quenlo-render job against SoX making
// the same kind of file, run in pairs (quenlo-render, then SoX, again and
// again) so that both meet the same machine: the generator's sounds (44.1
// kHz, 16 bits, stereo) of 10 s and, where a job can be that long, 10 min:
// a sine, a tone of seven partials, a chord, the loudspeaker test's 7 s, a
// faded grid tone, a stepped sweep; the test signals (48 kHz, 24 bits,
// stereo) of 10 s and 10 min: sine, exponential sweep, pink noise; and
// --version against sox --version. The table at the end gives the medians of
// wall and CPU time, quenlo-render's over SoX's (the targets: below 1/2 at
// 10 s and for --version, below 1/3 at 10 min), and each job's peak memory
// (the target: at most 16 MB).
#include "process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


namespace {

std::string Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/bench_render-XXXXXX";
        return std::string(::mkdtemp(name) ? name : "/tmp");
    }();
    return folder;
}

std::string OutputFile(const char *name) { return Folder() + "/" + name; }

struct Pair {
    double quenloWall, soxWall, quenloCpu, soxCpu;
    long peakKb;
};
std::map<std::string, Pair> g_pairs;

// Each iteration runs quenlo-render and then SoX; the medians of the pairs
// go into the table.
void Pairs(benchmark::State &state, const char *name, std::vector<std::string> quenlo, std::vector<std::string> sox)
{
    std::vector<double> qw, sw, qc, sc;
    long peak = 0;
    for (auto _ : state) {
        const Measured q = RunProcess(quenlo), s = RunProcess(sox);
        if (!q.ok || !s.ok) {
            state.SkipWithError("a program failed or is missing");
            return;
        }
        qw.push_back(q.wallMs), sw.push_back(s.wallMs), qc.push_back(q.cpuMs), sc.push_back(s.cpuMs);
        peak = std::max(peak, q.peakKb);
    }
    const Pair p{Median(qw), Median(sw), Median(qc), Median(sc), peak};
    g_pairs[name] = p;
    state.counters["wall_ratio"] = p.quenloWall / p.soxWall;
    state.counters["cpu_ratio"] = p.quenloCpu / p.soxCpu;
    state.counters["peak_MB"] = double(peak) / 1024;
}

std::vector<std::string> Quenlo(std::vector<std::string> args)
{
    args.insert(args.begin(), QUENLO_RENDER);
    return args;
}

// SoX's sines mixed: "synth S sine F1 synth sine mix F2 ...".
std::vector<std::string> SoxMix(const char *file, const char *seconds, std::vector<std::string> f,
                                std::vector<std::string> more = {})
{
    std::vector<std::string> args{"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", OutputFile(file), "synth",
                                  seconds, "sine", f[0]};
    for (size_t k = 1; k < f.size(); ++k)
        args.insert(args.end(), {"synth", "sine", "mix", f[k]});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The test signals, 48 kHz, 24 bits, stereo, against SoX's synth making the same kind.
std::vector<std::string> Sox48(const char *file, const char *seconds, std::vector<std::string> synth)
{
    std::vector<std::string> args{"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", OutputFile(file), "synth", seconds};
    args.insert(args.end(), synth.begin(), synth.end());
    return args;
}

} // namespace

#define PAIRS(name, iterations, quenlo, sox)                                                                          \
    BENCHMARK_CAPTURE(Pairs, name, #name, Quenlo quenlo, sox)                                                               \
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);

// Start-up alone, 200 pairs.
PAIRS(version, 200, ({"--version"}), (std::vector<std::string>{"sox", "--version"}))
// The generator's sounds: tone and chord are at most 10 s long, the
// loudspeaker test 7 s.
PAIRS(sine_10s, 15, ({"tone", "--frequency", "440", "--length", "1000", "-o", OutputFile("q-sine.wav")}),
      SoxMix("s-sine.wav", "10", {"440"}))
PAIRS(seven_partials_10s, 15,
      ({"tone", "--shape", "orgel", "--frequency", "440", "--length", "1000", "-o", OutputFile("q-orgel.wav")}),
      SoxMix("s-orgel.wav", "10", {"440", "880", "1320", "1760", "2200", "2640", "3080"}))
PAIRS(chord_10s, 15, ({"chord", "294.2,352,440", "--shape", "sinus", "--length", "1000", "-o", OutputFile("q-chord.wav")}),
      SoxMix("s-chord.wav", "10", {"294.2", "352", "440"}))
PAIRS(speakertest_7s, 15, ({"speakertest", "-o", OutputFile("q-speaker.wav")}),
      SoxMix("s-speaker.wav", "7", {"294.2", "352", "440", "588.5"}))
PAIRS(grid_10s, 15, ({"grid", "440", "--length", "10000", "-o", OutputFile("q-grid.wav")}),
      SoxMix("s-grid.wav", "10", {"440"}, {"fade", "0.0113", "10", "0.0113"}))
PAIRS(sweep_10s, 15,
      ({"sweep", "--position", "5000", "--step", "5", "--count", "100", "--length", "10", "-o", OutputFile("q-sweep.wav")}),
      SoxMix("s-sweep.wav", "10", {"440-2000"}))
PAIRS(grid_10min, 3, ({"grid", "440", "--length", "600000", "-o", OutputFile("q-grid.wav")}),
      SoxMix("s-grid.wav", "600", {"440"}, {"fade", "0.0113", "600", "0.0113"}))
PAIRS(sweep_10min, 3,
      ({"sweep", "--position", "3000", "--step", "1", "--count", "6000", "--length", "10", "-o", OutputFile("q-sweep.wav")}),
      SoxMix("s-sweep.wav", "600", {"100-2000"}))
// The test signals: 10 s and 10 min.
PAIRS(signal_sine_10s, 15, ({"signal", "sine", "1000", "--seconds", "10", "-o", OutputFile("q-s.wav")}),
      Sox48("s-s.wav", "10", {"sine", "1000"}))
PAIRS(signal_logsweep_10s, 15, ({"signal", "sweep", "20", "20000", "--seconds", "10", "-o", OutputFile("q-w.wav")}),
      Sox48("s-w.wav", "10", {"sine", "20/20000"}))
PAIRS(signal_pink_10s, 15, ({"signal", "noise", "pink", "--seconds", "10", "-o", OutputFile("q-p.wav")}),
      Sox48("s-p.wav", "10", {"pinknoise"}))
PAIRS(signal_sine_10min, 3, ({"signal", "sine", "1000", "--seconds", "600", "-o", OutputFile("q-s.wav")}),
      Sox48("s-s.wav", "600", {"sine", "1000"}))
PAIRS(signal_logsweep_10min, 3, ({"signal", "sweep", "20", "20000", "--seconds", "600", "-o", OutputFile("q-w.wav")}),
      Sox48("s-w.wav", "600", {"sine", "20/20000"}))
PAIRS(signal_pink_10min, 3, ({"signal", "noise", "pink", "--seconds", "600", "-o", OutputFile("q-p.wav")}),
      Sox48("s-p.wav", "600", {"pinknoise"}))

namespace {

// The machine the figures were measured on: its processor and how many cores.
std::string Machine()
{
    std::string model = "unknown processor";
    int cores = 0;
    if (FILE *f = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const std::string l(line);
            if (l.rfind("processor", 0) == 0)
                ++cores;
            else if (l.rfind("model name", 0) == 0 && l.find(':') != std::string::npos)
                model = l.substr(l.find(':') + 2, l.size() - l.find(':') - 3);
        }
        std::fclose(f);
    }
    return model + ", " + std::to_string(cores) + " cores";
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nmeasured on: %s; medians of pairs run one after the other\n", Machine().c_str());
    std::printf("%-22s %10s %10s %6s %10s %10s %6s %8s %s\n", "job", "wall q", "wall sox", "ratio", "cpu q", "cpu sox",
                "ratio", "peak MB", "target");
    for (const auto &[name, p] : g_pairs) {
        const bool long_ = name.find("10min") != std::string::npos;
        const double target = long_ ? 1.0 / 3 : 0.5;
        const bool met = p.quenloWall / p.soxWall < target && p.quenloCpu / p.soxCpu < target && p.peakKb <= 16 * 1024;
        std::printf("%-22s %8.1fms %8.1fms %6.2f %8.1fms %8.1fms %6.2f %8.1f %s %s\n", name.c_str(), p.quenloWall,
                    p.soxWall, p.quenloWall / p.soxWall, p.quenloCpu, p.soxCpu, p.quenloCpu / p.soxCpu,
                    double(p.peakKb) / 1024, long_ ? "<1/3" : "<1/2", met ? "met" : "NOT MET");
    }
    const std::string cleanup = "rm -rf " + Folder();
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
