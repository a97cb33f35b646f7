#pragma once
// Shared test fixtures: a message sink that records instead of showing boxes,
// input made while a sound plays, and a folder nobody can write to.

#include "platform/guard.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include <csignal>
#include <sys/resource.h>

class RecordingSink : public MessageSink {
public:
    RecordingSink() { m_previous = SetMessageSink(this); }
    ~RecordingSink() override { SetMessageSink(m_previous); }
    void error(const QString &text) override { errors << text; }
    void information(const QString &text) override { infos << text; }
    QStringList errors;
    QStringList infos;

private:
    MessageSink *m_previous;
};

// Input made while a sound plays: handled, guarded like a user's action, at
// the next message pump.
inline void Later(std::function<void()> userAction)
{
    QMetaObject::invokeMethod(qApp, [userAction] { Guarded(userAction); }, Qt::QueuedConnection);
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
