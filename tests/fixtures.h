#pragma once
// Shared test fixtures: a message sink that records instead of showing boxes,
// input made while a sound plays, and a folder nobody can write to.

#include "platform/guard.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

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
