#pragma once
// What quenlo-render's commands share: bad arguments, the parsed command
// line, where the bytes go and the progress line.

#include "base/errors.h"
#include "base/safefile.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace renderkit {

// A bad argument: German and English in one line, exit status 2.
struct UsageError {
    QString german;
    QString english;
};

[[noreturn]] inline void Bad(const QString &german, const QString &english) { throw UsageError{german, english}; }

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

// Where the bytes go: standard output, or a file (see FileWriter).
class Destination {
public:
    Destination(const QString &target, FILE *out) : m_target(target), m_out(out) {}

    void open()
    {
        if (m_target != QLatin1String("-") && !m_file.open(m_target, FileWriter::Others::WriteInto))
            throw FileCreateError(m_target);
    }
    void write(const char *data, qint64 size)
    {
        if (m_target == QLatin1String("-")) {
            if (std::fwrite(data, 1, size_t(size), m_out) != size_t(size))
                throw AppError(QStringLiteral("Schreibfehler auf der Standardausgabe (write error on standard output)"));
        } else if (!m_file.write(data, size)) {
            throw FileCreateError(m_target);
        }
    }
    void commit()
    {
        if (m_target == QLatin1String("-")) {
            if (std::fflush(m_out) != 0)
                throw AppError(QStringLiteral("Schreibfehler auf der Standardausgabe (write error on standard output)"));
        } else if (!m_file.commit()) {
            throw FileCreateError(m_target);
        }
    }

private:
    QString m_target;
    FILE *m_out;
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
