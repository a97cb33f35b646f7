// Whole-process times side by side: quenlo-render against SoX for a 10 s
// 440 Hz sine and for a 10 s tone of seven partials (our "Orgel": the
// fundamental and six overtones; SoX: seven sines mixed). At the end the two
// ratios, quenlo-render's time over SoX's (the target: below 0.5).

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

QTemporaryDir g_dir;

std::string OutputFile(const char *name) { return g_dir.filePath(QString::fromLatin1(name)).toStdString(); }

// Runs a program to its end, its output discarded; false when it failed.
bool RunProcess(std::vector<std::string> args)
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
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Process(benchmark::State &state, std::vector<std::string> args)
{
    for (auto _ : state)
        if (!RunProcess(args)) {
            state.SkipWithError("the program failed or is missing");
            return;
        }
}

const std::vector<std::string> kSoxSeven{
    "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", OutputFile("sox7.wav"), "synth", "10", "sine", "440",
    "synth", "sine", "mix", "880", "synth", "sine", "mix", "1320", "synth", "sine", "mix", "1760",
    "synth", "sine", "mix", "2200", "synth", "sine", "mix", "2640", "synth", "sine", "mix", "3080"};

// Collects the times for the ratios.
class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name().substr(0, r.benchmark_name().find("/real_time"))] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK_CAPTURE(Process, sine_quenlo_render,
                  std::vector<std::string>{QUENLO_RENDER, "tone", "--frequency", "440", "--length", "1000", "-o",
                                           OutputFile("quenlo.wav")})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Process, sine_sox,
                  std::vector<std::string>{"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", OutputFile("sox.wav"),
                                           "synth", "10", "sine", "440"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Process, seven_partials_quenlo_render,
                  std::vector<std::string>{QUENLO_RENDER, "tone", "--shape", "orgel", "--frequency", "440", "--length",
                                           "1000", "-o", OutputFile("quenlo7.wav")})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Process, seven_partials_sox, kSoxSeven)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *what : {"sine", "seven_partials"}) {
        const auto quenlo = reporter.times.find(std::string("Process/") + what + "_quenlo_render");
        const auto sox = reporter.times.find(std::string("Process/") + what + "_sox");
        if (quenlo != reporter.times.end() && sox != reporter.times.end() && sox->second > 0)
            std::printf("ratio %s: quenlo-render / sox = %.2f\n", what, quenlo->second / sox->second);
    }
    return 0;
}
