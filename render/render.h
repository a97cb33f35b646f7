#pragma once
// quenlo-render: the program's tones, chords, sweeps and pitch tables from
// the command line, byte for byte what the windows play and save, and test
// signals for engineers, without a window. Standard C++ on the engines; the
// sound output comes in from outside.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class AudioOutput;
class MeasuringDevice;

struct RenderIo {
    FILE *out = stdout; // "-o -" and tables
    FILE *err = stderr; // one line per error
    // Makes the output that --play plays through (none: --play is refused).
    std::function<AudioOutput *()> audio;
    // Plays and records for measure (none: measure is refused).
    std::function<MeasuringDevice *()> measuring;
    // A job that takes longer than this shows its progress on `err`, when
    // that is a terminal.
    int progressDelayMs = 1000;
};

// Runs one command line (without the program's name); returns the exit
// status: 0 done, 1 a failure while working, 2 a bad argument.
int RunRender(const std::vector<std::string> &args, const RenderIo &io);

// The usage text, German and English.
std::string RenderHelp();
// The commands, and the options one of them takes.
std::vector<std::string> RenderCommands();
std::vector<std::string> RenderOptionsOf(const std::string &command);
