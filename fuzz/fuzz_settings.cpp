// Any bytes as the settings file: its lines, read back unchanged after
// writing, and the three numbers read from them.

#include "pitchgrid/settingsfile.h"
#include "base/errors.h"
#include "base/numbertext.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = SettingsLines(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (lines.size() > kSettingsLines)
        std::abort();
    for (const QString &line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            std::abort();
    if (SettingsLines(SettingsBytes(lines)) != lines)
        std::abort();
    for (int i : {0, 3, 4})
        if (i < lines.size()) {
            int32_t v = 0;
            if (TryStrToInt(lines[i], v) && StrToInt(QString::number(v)) != v)
                std::abort();
        }
    return 0;
}
