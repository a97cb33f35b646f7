#pragma once
// quenlo-render: the program's tones, chords, sweeps and pitch tables from
// the command line, byte for byte what the windows play and save, without a
// window. Qt Core, the engines and the sound libraries only.

#include <QStringList>

#include <cstdio>
#include <functional>

class AudioOutput;

struct RenderIo {
    FILE *out = stdout; // "-o -" and tables
    FILE *err = stderr; // one line per error
    // Makes the output that --play plays through (none: --play is refused).
    std::function<AudioOutput *()> audio;
    // A job that takes longer than this shows its progress on `err`, when
    // that is a terminal.
    int progressDelayMs = 1000;
};

// Runs one command line (without the program's name); returns the exit
// status: 0 done, 1 a failure while working, 2 a bad argument.
int RunRender(const QStringList &args, const RenderIo &io);

// The usage text, German and English.
QString RenderHelp();
// The commands, and the options one of them takes.
QStringList RenderCommands();
QStringList RenderOptionsOf(const QString &command);
