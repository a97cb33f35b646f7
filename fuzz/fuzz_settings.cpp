// Any bytes as the settings file: its lines, read back unchanged after
// writing, and the three numbers read from them.

#include "pitchgrid/settingsfile.h"
#include "base/errors.h"
#include "base/numbertext.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> lines = SettingsLines(std::string_view(reinterpret_cast<const char *>(data), size));
    if (lines.size() > size_t(kSettingsLines))
        std::abort();
    for (const std::string &line : lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
    if (SettingsLines(SettingsBytes(lines)) != lines)
        std::abort();
    for (size_t i : {0, 3, 4})
        if (i < lines.size()) {
            int32_t v = 0;
            if (TryStrToInt(lines[i], v) && StrToInt(std::to_string(v)) != v)
                std::abort();
        }
    return 0;
}
