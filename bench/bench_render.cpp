// Whole-process times side by side: every quenlo-render job against SoX
// making the same kind of file (44.1 kHz, 16 bits, stereo): a 10 s sine, a
// 10 s tone of seven partials, a chord, the loudspeaker test's 7 s of chords,
// a faded grid tone, a sweep; the test signals (48 kHz, 24 bits, stereo) of
// 10 s and 10 min: sine, exponential sweep, pink noise; the table and
// --version alone. At the end a
// table of the times, quenlo-render's over SoX's (the target: below 0.5),
// and the peak memory of each quenlo-render job, the longest sweep among them.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

QTemporaryDir g_dir;

std::string OutputFile(const char *name) { return g_dir.filePath(QString::fromLatin1(name)).toStdString(); }

// Runs a program to its end, its output discarded; false when it failed.
// Its peak memory is kept in `peakKb`.
bool RunProcess(std::vector<std::string> args, long *peakKb = nullptr)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    struct rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (peakKb)
        *peakKb = std::max(*peakKb, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Process(benchmark::State &state, std::vector<std::string> args)
{
    long peak = 0;
    for (auto _ : state)
        if (!RunProcess(args, &peak)) {
            state.SkipWithError("the program failed or is missing");
            return;
        }
    state.counters["peak_MB"] = double(peak) / 1024;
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

std::vector<std::string> Quenlo(std::vector<std::string> args)
{
    args.insert(args.begin(), QUENLO_RENDER);
    return args;
}

// Collects the times for the ratios: the median of a job's repetitions, or
// its one run.
class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const std::string name = r.run_name.function_name + "/" + r.run_name.args;
            if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : r.repetitions <= 1)
                times[name.substr(0, name.find('/', name.find('/') + 1))] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// Each job as the pair quenlo-render / SoX (or quenlo-render alone), five
// times each: a whole process is at the mercy of the machine's other work.
#define PAIR_RUNS(name, reps, quenlo, sox)                                                                            \
    BENCHMARK_CAPTURE(Process, name##_quenlo_render, Quenlo quenlo)                                                  \
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(reps)->ReportAggregatesOnly(true);             \
    BENCHMARK_CAPTURE(Process, name##_sox, sox)                                                                      \
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(reps)->ReportAggregatesOnly(true);
#define PAIR(name, quenlo, sox) PAIR_RUNS(name, 5, quenlo, sox)

PAIR(sine_10s, ({"tone", "--frequency", "440", "--length", "1000", "-o", OutputFile("q-sine.wav")}),
     SoxMix("s-sine.wav", "10", {"440"}))
PAIR(seven_partials_10s,
     ({"tone", "--shape", "orgel", "--frequency", "440", "--length", "1000", "-o", OutputFile("q-orgel.wav")}),
     SoxMix("s-orgel.wav", "10", {"440", "880", "1320", "1760", "2200", "2640", "3080"}))
PAIR(chord_10s, ({"chord", "294.2,352,440", "--shape", "sinus", "--length", "1000", "-o", OutputFile("q-chord.wav")}),
     SoxMix("s-chord.wav", "10", {"294.2", "352", "440"}))
PAIR(speakertest_7s, ({"speakertest", "-o", OutputFile("q-speaker.wav")}),
     SoxMix("s-speaker.wav", "7", {"294.2", "352", "440", "588.5"}))
PAIR(grid_10s, ({"grid", "440", "--length", "10000", "-o", OutputFile("q-grid.wav")}),
     SoxMix("s-grid.wav", "10", {"440"}, {"fade", "0.0113", "10", "0.0113"}))
PAIR(sweep_10s, ({"sweep", "--position", "5000", "--step", "5", "--count", "100", "--length", "10", "-o",
                  OutputFile("q-sweep.wav")}),
     SoxMix("s-sweep.wav", "10", {"440-2000"}))
// The test signals, 48 kHz, 24 bits, stereo, against SoX's synth making the
// same kind: 10 s five times each, 10 min three times each.
std::vector<std::string> Sox48(const char *file, const char *seconds, std::vector<std::string> synth)
{
    std::vector<std::string> args{"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", OutputFile(file), "synth", seconds};
    args.insert(args.end(), synth.begin(), synth.end());
    return args;
}

PAIR_RUNS(signal_sine_10s, 5, ({"signal", "sine", "1000", "--seconds", "10", "-o", OutputFile("q-s.wav")}),
            Sox48("s-s.wav", "10", {"sine", "1000"}))
PAIR_RUNS(signal_logsweep_10s, 5,
            ({"signal", "sweep", "20", "20000", "--seconds", "10", "-o", OutputFile("q-w.wav")}),
            Sox48("s-w.wav", "10", {"sine", "20/20000"}))
PAIR_RUNS(signal_pink_10s, 5, ({"signal", "noise", "pink", "--seconds", "10", "-o", OutputFile("q-p.wav")}),
            Sox48("s-p.wav", "10", {"pinknoise"}))
PAIR_RUNS(signal_sine_10min, 3, ({"signal", "sine", "1000", "--seconds", "600", "-o", OutputFile("q-s.wav")}),
            Sox48("s-s.wav", "600", {"sine", "1000"}))
PAIR_RUNS(signal_logsweep_10min, 3,
            ({"signal", "sweep", "20", "20000", "--seconds", "600", "-o", OutputFile("q-w.wav")}),
            Sox48("s-w.wav", "600", {"sine", "20/20000"}))
PAIR_RUNS(signal_pink_10min, 3, ({"signal", "noise", "pink", "--seconds", "600", "-o", OutputFile("q-p.wav")}),
            Sox48("s-p.wav", "600", {"pinknoise"}))

BENCHMARK_CAPTURE(Process, table_quenlo_render, Quenlo({"table", "--mode", "dezimal-1/20", "-o", OutputFile("t.csv")}))
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Process, version_quenlo_render, Quenlo({"--version"}))->Unit(benchmark::kMillisecond)->UseRealTime();
// The longest sweep a WAV file holds: 2.1 GB written, its memory at the end.
BENCHMARK_CAPTURE(Process, longest_sweep_quenlo_render,
                  Quenlo({"sweep", "--position", "100", "--step", "1", "--count", "100000", "--length", "12", "-o",
                          OutputFile("q-long.wav")}))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nmeasured on: %s; wall time, median of the runs\n", Machine().c_str());
    std::printf("%-22s %12s %12s %8s\n", "job", "quenlo-render", "sox", "ratio");
    for (const char *what : {"sine_10s", "seven_partials_10s", "chord_10s", "speakertest_7s", "grid_10s", "sweep_10s",
                             "signal_sine_10s", "signal_logsweep_10s", "signal_pink_10s", "signal_sine_10min",
                             "signal_logsweep_10min", "signal_pink_10min", "table", "version", "longest_sweep"}) {
        const auto quenlo = reporter.times.find(std::string("Process/") + what + "_quenlo_render");
        const auto sox = reporter.times.find(std::string("Process/") + what + "_sox");
        if (quenlo == reporter.times.end())
            continue;
        if (sox != reporter.times.end() && sox->second > 0)
            std::printf("%-22s %10.1f ms %10.1f ms %8.2f\n", what, quenlo->second, sox->second, quenlo->second / sox->second);
        else
            std::printf("%-22s %10.1f ms %12s %8s\n", what, quenlo->second, "-", "-");
    }
    return 0;
}
