#pragma once
// Where the program's files live: the folder of the running program, as the
// program has always kept them, or the per-user data folder when the program
// sits in a folder it cannot write to (an installed program).

#include <QString>

// The folder of the running program file (or the one the services name);
// ends with '/'.
QString ProgramDirectory();

// The folder the program writes its WAV files and settings file to: the
// program's folder when a file can be created in it, else the per-user data
// folder; always the per-user folder for an installed program (one with
// ../share/quenlo beside its folder). Decided once per run, unless the
// services name a folder; ends with '/'.
QString ProgramFolder();

// Whether the program sits in an installed layout: <prefix>/bin beside
// <prefix>/share/quenlo.
bool IsInstalledLayout(const QString &programDir);

// The per-user data folder (~/.local/share/quenlo), or an empty text when the
// user has no home folder to put it in.
QString PerUserDataFolder();

// The rule itself: `programDir` if a file can be created in it, else
// `dataDir` (created when missing). With no per-user folder (`dataDir`
// empty) it stays `programDir`, so that writing fails with the program's
// message rather than landing somewhere unexpected. Results end with '/'.
QString ChooseProgramFolder(const QString &programDir, const QString &dataDir);
