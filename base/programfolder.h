#pragma once
// Where the program's files live: the folder of the running program, as the
// program has always kept them, or the per-user data folder when the program
// sits in a folder it cannot write to (an installed program). Paths are the
// file system's bytes (UTF-8).

#include <string>

// The running program file's name, without its folder.
std::string ProgramFileName();

// The folder of the running program file (or the one the services name);
// ends with '/'.
std::string ProgramDirectory();

// The folder the program writes its WAV files and settings file to: the
// program's folder when a file can be created in it, else the per-user data
// folder; always the per-user folder for an installed program (one with
// ../share/quenlo beside its folder). Decided once per run, unless the
// services name a folder; ends with '/'.
std::string ProgramFolder();

// Whether the program sits in an installed layout: <prefix>/bin beside
// <prefix>/share/quenlo.
bool IsInstalledLayout(const std::string &programDir);

// The per-user data folder ($XDG_DATA_HOME/quenlo, else
// ~/.local/share/quenlo), or an empty text when the user has no home folder
// to put it in.
std::string PerUserDataFolder();

// The rule itself: `programDir` if a file can be created in it, else
// `dataDir` (created when missing). With no per-user folder (`dataDir`
// empty) it stays `programDir`, so that writing fails with the program's
// message rather than landing somewhere unexpected. Results end with '/'.
std::string ChooseProgramFolder(const std::string &programDir, const std::string &dataDir);

// Creates `path` and the folders above it that are missing; true when it is
// a folder afterwards.
bool MakePath(const std::string &path);
