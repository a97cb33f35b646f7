#pragma once
// Shared test fixtures: a message sink that records instead of showing boxes.

#include "platform/guard.h"

#include <QStringList>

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
