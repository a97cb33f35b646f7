#pragma once
// The pitch grid's settings file: five text lines in Windows-1252, each ended
// by CR LF (length in ms, frequency text, mode text, volume, reference pitch).
// Lines are UTF-8 here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kSettingsLines = 5;
// Only the first five lines matter; a larger file is not read further.
inline constexpr int64_t kSettingsReadLimit = 1 << 20;

// The first `maxLines` lines of a file's bytes, split as the classic string
// list splits: at CR LF, LF or a bare CR; the break after the last line ends
// it and adds no empty line.
std::vector<std::string> SettingsLines(std::string_view bytes, int maxLines = kSettingsLines);

// The file's bytes for these lines.
std::string SettingsBytes(const std::vector<std::string> &lines);

// Where the file is. Its name is the program file's name with ".exe"
// replaced by ".ini", or ".ini" appended when it has no ".exe".
std::string SettingsFileNameFor(const std::string &programFileName);
// The file written: in the folder the program writes to (ProgramFolder).
std::string SettingsFileName();
// Where the settings are read from: the file written last, or the one
// beside the program while the per-user folder has none yet.
std::string SettingsFileToRead();
