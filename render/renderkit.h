#pragma once
// What quenlo-render's commands share: bad arguments, the parsed command
// line, where the bytes go and the progress line.

#include "base/errors.h"
#include "base/safefile.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace renderkit {

// A bad argument: German and English in one line, exit status 2.
struct UsageError {
    QString german;
    QString english;
};

[[noreturn]] inline void Bad(const QString &german, const QString &english) { throw UsageError{german, english}; }

// A failure while working (a file that cannot be written, no sound
// output): German and English in one line, exit status 1.
struct WorkError {
    QString german;
    QString english;
};

// What a system error means, in German and in English.
inline std::pair<QString, QString> Reason(int error)
{
    switch (error) {
    case ENOSPC:
        return {QStringLiteral("kein Platz mehr auf dem Datenträger"), QStringLiteral("no space left on the device")};
    case EDQUOT:
        return {QStringLiteral("Speicherkontingent erschöpft"), QStringLiteral("disk quota exceeded")};
    case EFBIG:
        return {QStringLiteral("Datei zu groß für das Dateisystem"), QStringLiteral("file too large for the file system")};
    case EACCES:
    case EPERM:
        return {QStringLiteral("keine Berechtigung"), QStringLiteral("permission denied")};
    case EROFS:
        return {QStringLiteral("Dateisystem nur lesbar"), QStringLiteral("read-only file system")};
    case ENOENT:
    case ENOTDIR:
        return {QStringLiteral("Ordner nicht vorhanden"), QStringLiteral("no such folder")};
    case EISDIR:
        return {QStringLiteral("ist ein Ordner"), QStringLiteral("is a folder")};
    case EPIPE:
        return {QStringLiteral("der Empfänger hat die Pipe geschlossen"), QStringLiteral("the reader closed the pipe")};
    case EBADF:
        return {QStringLiteral("nicht zum Schreiben geöffnet"), QStringLiteral("not open for writing")};
    case EIO:
        return {QStringLiteral("Ein-/Ausgabefehler"), QStringLiteral("input/output error")};
    default:
        return {QStringLiteral("Systemfehler %1").arg(error), QString::fromLocal8Bit(std::strerror(error))};
    }
}

// The parsed command line: the command, its plain arguments and its options.
struct CommandLine {
    QString command;
    QStringList plain;
    QMap<QString, QString> options; // switches map to "1"

    bool has(const char *name) const { return options.contains(QLatin1String(name)); }
    QString value(const char *name, const char *fallback = "") const
    {
        return options.value(QLatin1String(name), QString::fromUtf8(fallback));
    }
};


// Whether a name stands for what takes bytes as they come (a device, FIFO,
// socket or pipe that exists), not for a file to be written whole.
inline bool WrittenInto(const QString &name)
{
    struct stat st;
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Where the bytes go: standard output (also when named by a file name such
// as /dev/stdout), or a file (see FileWriter). A failure says which file and why.
class Destination {
public:
    Destination(const QString &target, FILE *out) : m_target(target), m_out(out), m_stream(IsStream(target, fileno(out)))
    {
    }

    void open()
    {
        if (!m_stream && !m_file.open(m_target, FileWriter::Others::WriteInto))
            fail(true);
    }
    void write(const char *data, qint64 size)
    {
        if (m_stream) {
            if (std::fwrite(data, 1, size_t(size), m_out) != size_t(size))
                failStream();
        } else if (!m_file.write(data, size)) {
            fail(false);
        }
    }
    void commit()
    {
        if (m_stream) {
            if (std::fflush(m_out) != 0)
                failStream();
        } else if (!m_file.commit()) {
            fail(false);
        }
    }

private:
    [[noreturn]] void failStream()
    {
        const auto [german, english] = Reason(errno);
        throw WorkError{QStringLiteral("Schreibfehler auf der Standardausgabe: %1").arg(german),
                        QStringLiteral("write error on standard output: %1").arg(english)};
    }
    [[noreturn]] void fail(bool creating)
    {
        if (m_file.problem() == FileWriter::Problem::OtherOwner)
            throw WorkError{QStringLiteral("Datei %1 gehört einem anderen Benutzer und wird nicht ersetzt; bitte einen "
                                           "anderen Namen wählen").arg(m_target),
                            QStringLiteral("the file %1 belongs to another user and is not replaced; choose another name")
                                .arg(m_target)};
        const auto [german, english] = Reason(m_file.systemError());
        throw WorkError{QStringLiteral("Datei %1 kann nicht %2 werden: %3")
                            .arg(m_target, creating ? QStringLiteral("erstellt") : QStringLiteral("geschrieben"), german),
                        QStringLiteral("cannot %1 the file %2: %3")
                            .arg(creating ? QStringLiteral("create") : QStringLiteral("write"), m_target, english)};
    }

    QString m_target;
    FILE *m_out;
    bool m_stream;
    FileWriter m_file;
};

// Shows how far a long job has come, on a terminal only, once it has taken
// longer than the delay.
class Progress {
public:
    Progress(FILE *err, int delayMs)
        : m_err(err), m_show(isatty(fileno(err)) != 0), m_delay(delayMs), m_start(Clock::now())
    {
    }
    ~Progress()
    {
        if (m_shown)
            std::fputs("\n", m_err);
    }
    void at(int64_t done, int64_t total)
    {
        if (!m_show || total <= 0)
            return;
        const auto now = Clock::now();
        if (now - m_start < std::chrono::milliseconds(m_delay)
            || (m_shown && done < total && now - m_last < std::chrono::milliseconds(200)))
            return;
        m_last = now;
        m_shown = true;
        std::fprintf(m_err, "\rquenlo-render: %3d %%", int(done * 100 / total));
        std::fflush(m_err);
    }

private:
    using Clock = std::chrono::steady_clock;
    FILE *m_err;
    bool m_show;
    int m_delay;
    Clock::time_point m_start, m_last;
    bool m_shown = false;
};


} // namespace renderkit
