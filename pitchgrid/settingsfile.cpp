#include "pitchgrid/settingsfile.h"

#include "base/cp1252.h"

QStringList SettingsLines(const QByteArray &bytes, int maxLines)
{
    QStringList lines;
    qsizetype at = 0;
    while (at < bytes.size() && lines.size() < maxLines) {
        qsizetype end = at;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        lines << FromCp1252(bytes.mid(at, end - at));
        at = end;
        if (at < bytes.size() && bytes.at(at) == '\r')
            ++at;
        if (at < bytes.size() && bytes.at(at) == '\n')
            ++at;
    }
    return lines;
}

QByteArray SettingsBytes(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += ToCp1252(line) + "\r\n";
    return out;
}
