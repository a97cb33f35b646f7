#pragma once
// Shared test fixtures: the test's services (sounds, messages and web
// addresses recorded, files in a folder of the test's own), input made while
// a sound plays, a folder nobody can write to, a size-limited file system.

#include "kit/recordingoutput.h"
#include "widgets/guard.h"
#include "widgets/pump.h"
#include "widgets/qtext.h"
#include "base/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <string>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

class RecordingSink : public MessageSink {
public:
    void error(const std::string &text) override { errors << QString::fromStdString(text); }
    void information(const std::string &text) override { infos << QString::fromStdString(text); }
    QStringList errors;
    QStringList infos;
};

// The services of a test, installed while it lives: every sound recorded,
// every message recorded instead of shown, web addresses recorded, the real
// message pump, and files in a temporary folder (or the one set).
class TestServices {
public:
    TestServices()
    {
        Services s;
        s.pump = ProcessMessages;
        s.messages = &sink;
        s.programDirectory = s.programFolder = m_folder.path().toStdString();
        s.openUrl = [this](const std::string &url) { opened << QUrl(QString::fromStdString(url)); };
        m_previous = InstallServices(s);
        m_previousOutput = InstallAudioOutput(&output);
    }
    ~TestServices()
    {
        InstallServices(m_previous);
        InstallAudioOutput(m_previousOutput);
    }
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    QString folder() const { return m_folder.path(); }
    // Forgets what was played and said, and the input planned during plays.
    void clearRecords()
    {
        output.plays.clear();
        output.pcm.clear();
        output.duringPcm = nullptr;
        output.during = nullptr;
        sink.errors.clear();
        sink.infos.clear();
    }
    // The program's own folder and the one it writes to (the same by default).
    void setFolders(const QString &programDir, const QString &writeDir = QString())
    {
        Services s = TheServices();
        s.programDirectory = programDir.toStdString();
        s.programFolder = (writeDir.isEmpty() ? programDir : writeDir).toStdString();
        InstallServices(s);
    }

    RecordingOutput output;
    RecordingSink sink;
    QList<QUrl> opened;

private:
    QTemporaryDir m_folder;
    Services m_previous;
    AudioOutput *m_previousOutput = nullptr;
};

// A whole file's bytes, or none.
inline QByteArray ReadWholeFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything a file descriptor gives until its writers have gone.
inline QByteArray ReadToEnd(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

// Input made while a sound plays: handled, guarded like a user's action, at
// the next message pump.
inline void Later(std::function<void()> userAction)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [userAction] { Guarded(userAction); }, Qt::QueuedConnection);
}

// A folder inside a regular file: no file can be created in it, not even by root.
class UnwritableFolder {
public:
    UnwritableFolder()
    {
        QFile file(m_dir.filePath("file"));
        file.open(QIODevice::WriteOnly);
    }
    QString path() const { return m_dir.filePath("file"); }

private:
    QTemporaryDir m_dir;
};

// Files of this process can grow to at most `bytes` while this lives, as on a
// nearly full disk: a write beyond it fails (EFBIG) instead of killing us.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
