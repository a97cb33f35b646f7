#include "base/programfolder.h"

#include "base/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString WithSeparator(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool CanCreateFileIn(const QString &dir)
{
    // Trying is the only reliable test (permissions, read-only mounts, root).
    QTemporaryFile probe(WithSeparator(dir) + QStringLiteral(".write-test-XXXXXX"));
    return probe.open();
}

bool IsUsableBase(const QByteArray &path)
{
    // Without a home Qt builds the folder below "/", which is nobody's.
    return path.startsWith('/') && path != "/";
}

} // namespace

QString ProgramDirectory()
{
    if (!TheServices().programDirectory.isEmpty())
        return WithSeparator(TheServices().programDirectory);
    return WithSeparator(QCoreApplication::applicationDirPath());
}

QString PerUserDataFolder()
{
    if (!IsUsableBase(qgetenv("XDG_DATA_HOME")) && !IsUsableBase(qgetenv("HOME")))
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ChooseProgramFolder(const QString &programDir, const QString &dataDir)
{
    if (dataDir.isEmpty() || CanCreateFileIn(programDir))
        return WithSeparator(programDir);
    QDir().mkpath(dataDir);
    return WithSeparator(dataDir);
}

bool IsInstalledLayout(const QString &programDir)
{
    return QFileInfo(WithSeparator(programDir) + QStringLiteral("../share/quenlo")).isDir();
}

QString ProgramFolder()
{
    if (!TheServices().programFolder.isEmpty())
        return WithSeparator(TheServices().programFolder);
    // Decided once per run, so that all files of a run land in one place.
    static const QString folder = [] {
        const QString program = ProgramDirectory();
        const QString data = PerUserDataFolder();
        // An installed program never writes into the system's folders, not even as root.
        if (IsInstalledLayout(program) && !data.isEmpty()) {
            QDir().mkpath(data);
            return WithSeparator(data);
        }
        return ChooseProgramFolder(program, data);
    }();
    return folder;
}

