/*
 * Spawns a command, waits for it to exit and collects its wall time, CPU time, peak memory and
 * success in one struct; a median helper condenses repeated samples.
 */
#pragma once
// Whole processes timed for the benchmarks that compare quenlo-render with
// other programs: wall and CPU time and peak memory, and medians.

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

struct Measured {
    double wallMs = 0;
    double cpuMs = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program to its end, its output discarded.
inline Measured RunProcess(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The null ends the list for posix_spawnp; the pointers reach into args, which must stay
    // unchanged until the spawn.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measured m;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return m;
    int status = 0;
    struct rusage usage{};
    // wait4 reports usage for this child, while RUSAGE_CHILDREN would add up earlier runs too.
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    // The nanosecond part may be negative: 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
    m.wallMs = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    m.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
              + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    m.peakKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An even count averages the middle two: 1, 2, 4, 9 gives 3.
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

