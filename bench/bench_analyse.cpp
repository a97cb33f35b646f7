// quenlo-render analyse against the same FFT deconvolution done with numpy
// in one process (bench/numpy_deconvolve.py), whole processes run in pairs:
// a 60 s, 96 kHz stereo recording (32-bit float) of a 59 s sweep, the left
// channel delayed by 10 ms, the right inverted at half the level. The
// targets: quenlo-render in under half numpy's time, and its peak memory at
// most 4 times the recording's size as floats.
#include "process.h"
#include "testsignal/wavformat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


namespace {

constexpr int32_t kRate = 96000;
// The recording is one second longer than the sweep, so the delayed copy still ends inside it:
// 5,664,000 + 960 of 5,760,000 frames.
constexpr int64_t kSweepFrames = 59 * int64_t(kRate), kFrames = 60 * int64_t(kRate);

std::string Folder()
{
    static const std::string folder = [] {
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal. The
        // static around it makes that happen once, so each File() call names the same folder.
        char name[] = "/tmp/bench_analyse-XXXXXX";
        return std::string(::mkdtemp(name) ? name : "/tmp");
    }();
    return folder;
}
std::string File(const char *name) { return Folder() + "/" + name; }

// The sweep by quenlo-render, the recording made from its samples here.
bool Prepare()
{
    const std::string sweep = File("sweep.wav");
    if (!RunProcess({QUENLO_RENDER, "signal", "sweep", "20", "20000", "--seconds", "59", "--rate", "96000", "--channels",
                     "1", "--bits", "32", "-o", sweep})
             .ok)
        return false;
    std::FILE *f = std::fopen(sweep.c_str(), "rb");
    if (!f)
        return false;
    // One channel of 4-byte samples, with 4096 bytes to spare for what the file holds besides
    // them.
    std::vector<char> bytes(size_t(kSweepFrames * 4 + 4096));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string all(bytes.data(), got);
    const size_t data = all.find("data");
    if (data == std::string::npos)
        return false;
    // In a WAV file the tag "data" is followed by a 4-byte size, so the samples start 8 bytes
    // after the tag.
    const auto *s = reinterpret_cast<const float *>(bytes.data() + data + 8);
    std::string out = testsignal::FileHeader({kRate, 2, 32}, kFrames, testsignal::Container::Wav);
    for (int64_t i = 0; i < kFrames; ++i) {
        // 96000 / 100 = 960 frames are 10 ms: frame 960 takes s[0], and the frames before it stay
        // silent.
        const int64_t late = i - kRate / 100;
        const float left = late >= 0 && late < kSweepFrames ? s[late] : 0.0f;
        const float right = i < kSweepFrames ? -0.5f * s[i] : 0.0f;
        out.append(reinterpret_cast<const char *>(&left), 4);
        out.append(reinterpret_cast<const char *>(&right), 4);
    }
    std::FILE *r = std::fopen(File("recording.wav").c_str(), "wb");
    const bool written = r && std::fwrite(out.data(), 1, out.size(), r) == out.size();
    // The file is closed even after a short write, and the close counts too, because buffered
    // bytes may reach the disk only then.
    return r && std::fclose(r) == 0 && written;
}

// Carries the figures from the benchmark to main, which prints them after the library has
// finished. Times are medians, but the peak is the highest of the runs.
struct Result {
    double quenloWall = 0, numpyWall = 0, quenloCpu = 0, numpyCpu = 0;
    long peakKb = 0;
} g_result;

void AnalyseAgainstNumpy(benchmark::State &state)
{
    // Made before the loop, so the preparation is not timed.
    if (!Prepare()) {
        state.SkipWithError("could not make the recording");
        return;
    }
    std::vector<double> qw, nw, qc, nc;
    for (auto _ : state) {
        // The library's own time spans both processes together; the comparison rests on the times
        // RunProcess returns for each.
        const Measured q = RunProcess({QUENLO_RENDER, "analyse", File("recording.wav"), "--sweep", File("sweep.wav"), "-o",
                                       File("q")});
        const Measured n = RunProcess({"/usr/bin/python3", NUMPY_SCRIPT, File("recording.wav"), File("sweep.wav"),
                                       std::to_string(kSweepFrames), File("numpy.raw")});
        // Leaving here skips the medians below. While they are still zero, main's strict
        // comparison, 0 < 0, counts the speed target as missed.
        if (!q.ok || !n.ok) {
            state.SkipWithError("quenlo-render or numpy failed (is python3-numpy installed?)");
            return;
        }
        qw.push_back(q.wallMs), nw.push_back(n.wallMs), qc.push_back(q.cpuMs), nc.push_back(n.cpuMs);
        g_result.peakKb = std::max(g_result.peakKb, q.peakKb);
    }
    g_result.quenloWall = Median(qw), g_result.numpyWall = Median(nw);
    g_result.quenloCpu = Median(qc), g_result.numpyCpu = Median(nc);
    state.counters["wall_ratio"] = g_result.quenloWall / g_result.numpyWall;
    state.counters["peak_MB"] = double(g_result.peakKb) / 1024;
}

} // namespace

// The work is done in child processes, so real time is reported rather than this process's own CPU
// time. The fixed count gives five pairs for the medians.
BENCHMARK(AnalyseAgainstNumpy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // 5,760,000 frames of two 4-byte floats are 46,080,000 bytes, about 43.9 MB, which puts the
    // memory limit at about 175.8 MB.
    const double recordingMb = double(kFrames * 2 * 4) / (1024 * 1024);
    const Result &r = g_result;
    // Both times must be below half: spreading the work over more threads could shorten the wall
    // time alone, but not the CPU time.
    const bool fast = r.quenloWall < r.numpyWall / 2 && r.quenloCpu < r.numpyCpu / 2;
    const bool small = double(r.peakKb) / 1024 <= 4 * recordingMb;
    std::printf("\nanalyse, 60 s 96 kHz stereo (%.1f MB as floats), medians of pairs run one after the other\n", recordingMb);
    std::printf("%-10s %10s %10s %6s %10s %10s %6s %8s %8s\n", "", "wall q", "wall np", "ratio", "cpu q", "cpu np", "ratio",
                "peak MB", "limit");
    std::printf("%-10s %8.1fms %8.1fms %6.2f %8.1fms %8.1fms %6.2f %8.1f %8.1f  speed %s, memory %s\n", "analyse",
                r.quenloWall, r.numpyWall, r.quenloWall / r.numpyWall, r.quenloCpu, r.numpyCpu, r.quenloCpu / r.numpyCpu,
                double(r.peakKb) / 1024, 4 * recordingMb, fast ? "met" : "NOT MET", small ? "met" : "NOT MET");
    const std::string cleanup = "rm -rf " + Folder();
    // The exit code tells whether the folder was removed; the targets are judged only in the
    // printed table.
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
