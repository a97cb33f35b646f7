#pragma once
// The folder the program writes its WAV files and settings file to.

#include <QString>

// The folder of the running program when it is writable, else the per-user
// data folder; ends with the path separator.
QString ProgramFolder();

// The rule itself: `programDir` if a file can be created in it, else
// `dataDir` (created when missing). Both results end with '/'.
QString ChooseProgramFolder(const QString &programDir, const QString &dataDir);

// Fixes the folder, for tests; an empty text restores the rule.
void SetProgramFolder(const QString &folder);
