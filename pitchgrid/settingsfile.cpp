/*
 * Converts the settings between Windows-1252 bytes and UTF-8 lines, and works out which file to
 * write and which to read. The two paths differ only while the writing folder is not the program's
 * own and holds no settings file yet.
 */
#include "pitchgrid/settingsfile.h"

#include "base/cp1252.h"
#include "base/programfolder.h"

#include <strings.h>
#include <sys/stat.h>

std::vector<std::string> SettingsLines(std::string_view bytes, int maxLines)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size() && lines.size() < size_t(maxLines)) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        lines.push_back(FromCp1252(bytes.substr(at, end - at)));
        at = end;
        // Taking an optional CR and then an optional LF makes CR LF one break, while two LFs in a
        // row give an empty line.
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n')
            ++at;
    }
    return lines;
}

std::string SettingsBytes(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &line : lines)
        out += ToCp1252(line) + "\r\n";
    return out;
}

std::string SettingsFileNameFor(const std::string &programFileName)
{
    const size_t n = programFileName.size();
    // Ignores case and keeps the dot: "Grid.EXE" becomes "Grid.ini".
    if (n >= 4 && strcasecmp(programFileName.c_str() + n - 4, ".exe") == 0)
        return programFileName.substr(0, n - 3) + "ini";
    return programFileName + ".ini";
}

std::string SettingsFileName() { return ProgramFolder() + SettingsFileNameFor(ProgramFileName()); }

std::string SettingsFileToRead()
{
    const std::string written = SettingsFileName();
    struct stat st;
    if (::stat(written.c_str(), &st) == 0 || ProgramFolder() == ProgramDirectory())
        return written;
    // Writing moved to the per-user folder and nothing was written there
    // yet: the file beside the program still holds the settings.
    return ProgramDirectory() + written.substr(written.rfind('/') + 1);
}
