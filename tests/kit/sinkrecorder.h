#pragma once
// Records what a sound server's null sink plays, from its monitor, into a raw
// file (16-bit stereo at 44.1 kHz), for as long as it lives: the one recorder
// of the tests that listen to real sound. The sink and the server come from
// the test command (QUENLO_TEST_SINK, PULSE_SERVER) unless named.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

class SinkRecorder {
public:
    explicit SinkRecorder(const QString &file, QByteArray sink = QByteArray(), const QByteArray &server = QByteArray())
        : m_file(file)
    {
        if (sink.isEmpty())
            sink = qgetenv("QUENLO_TEST_SINK");
        if (!server.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PULSE_SERVER", QString::fromLocal8Bit(server));
            m_process.setProcessEnvironment(env);
        }
        m_process.setStandardOutputFile(file);
        m_process.start("parec", {"-d", QString::fromLatin1(sink + ".monitor"), "--raw", "--format=s16le",
                                  "--rate=44100", "--channels=2", "--latency-msec=20"});
        m_process.waitForStarted();
        QThread::msleep(300); // the stream is connected before anything plays
    }
    ~SinkRecorder() { stop(); }
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    bool started() const { return m_process.state() != QProcess::NotRunning || m_stopped; }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished();
        m_stopped = true;
    }
    // Everything recorded; stops the recording first.
    QByteArray recorded()
    {
        stop();
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QString m_file;
    QProcess m_process;
    bool m_stopped = false;
};
