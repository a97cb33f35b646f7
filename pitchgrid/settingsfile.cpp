#include "pitchgrid/settingsfile.h"

#include "base/cp1252.h"
#include "base/programfolder.h"

#include <QCoreApplication>
#include <QFileInfo>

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

QString SettingsFileNameFor(const QString &programFileName)
{
    if (programFileName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return programFileName.left(programFileName.size() - 3) + QStringLiteral("ini");
    return programFileName + QStringLiteral(".ini");
}

QString SettingsFileName()
{
    return ProgramFolder() + SettingsFileNameFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString SettingsFileToRead()
{
    const QString written = SettingsFileName();
    if (QFileInfo::exists(written) || ProgramFolder() == ProgramDirectory())
        return written;
    // Writing moved to the per-user folder and nothing was written there
    // yet: the file beside the program still holds the settings.
    return ProgramDirectory() + QFileInfo(written).fileName();
}
