#pragma once
// Records what a sound server's null sink plays, from its monitor, into a raw
// file (16-bit stereo at 44.1 kHz), for as long as it lives: the one recorder
// of the tests that listen to real sound. The sink and the server come from
// the test command (QUENLO_TEST_SINK, PULSE_SERVER) unless named.
//
// The monitor delivers frames (silence too) all the time, so the recording
// is known to run once its first frames arrive, and what was played is known
// to be in it once it is found there: no fixed pauses, which a busy machine
// outlasts.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

class SinkRecorder {
public:
    // How long a busy machine may take to connect the recorder or to hand it
    // frames that were played: far beyond what an idle one needs (tens of
    // milliseconds), and a check that fails still fails, only later.
    static constexpr int kPatienceMs = 15000;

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
        QElapsedTimer clock;
        clock.start();
        while (m_process.state() == QProcess::Running && QFileInfo(file).size() < 4 && clock.elapsed() < kPatienceMs)
            QThread::msleep(10);
        m_running = QFileInfo(file).size() >= 4;
    }
    ~SinkRecorder() { stop(); }
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    // Whether the monitor delivered its first frames: what plays from now on is recorded.
    bool started() const { return m_running; }

    // Waits until the recording holds `frames` (the monitor hands frames on
    // a little after they played); false when they did not come.
    bool waitFor(const QByteArray &frames, int timeoutMs = kPatienceMs)
    {
        return waitUntil([&](const QByteArray &capture) { return capture.contains(frames); }, timeoutMs);
    }

    // Waits until something sounded and then `quietMs` of silence followed:
    // all of a sound that has ended is recorded.
    bool waitForSilence(int quietMs, int timeoutMs = 30000)
    {
        const qsizetype quiet = qsizetype(quietMs) * 441 / 10 * 4;
        return waitUntil(
            [quiet](const QByteArray &capture) {
                if (capture.size() < quiet)
                    return false;
                qsizetype last = capture.size();
                while (last > 0 && capture[last - 1] == '\0')
                    --last;
                return last > 0 && capture.size() - last >= quiet;
            },
            timeoutMs);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished();
    }
    // What is recorded so far; the recording goes on.
    QByteArray soFar() const { return capture(); }
    // Everything recorded; stops the recording first.
    QByteArray recorded()
    {
        stop();
        return capture();
    }

private:
    QByteArray capture() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    template <typename Done>
    bool waitUntil(Done done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (done(capture()))
                return true;
            if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
    }

    QString m_file;
    QProcess m_process;
    bool m_running = false;
};
