#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString g_fixed;

QString WithSeparator(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool CanCreateFileIn(const QString &dir)
{
    // Trying is the only reliable test (permissions, read-only mounts, root).
    QTemporaryFile probe(WithSeparator(dir) + QStringLiteral(".write-test-XXXXXX"));
    return probe.open();
}

} // namespace

QString ChooseProgramFolder(const QString &programDir, const QString &dataDir)
{
    if (CanCreateFileIn(programDir))
        return WithSeparator(programDir);
    QDir().mkpath(dataDir);
    return WithSeparator(dataDir);
}

QString ProgramFolder()
{
    if (!g_fixed.isEmpty())
        return g_fixed;
    // Decided once per run, so that all files of a run land in one place.
    static const QString folder = ChooseProgramFolder(
        QCoreApplication::applicationDirPath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return folder;
}

void SetProgramFolder(const QString &folder) { g_fixed = folder.isEmpty() ? QString() : WithSeparator(folder); }
