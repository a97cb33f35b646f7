// Playback through the real sound server: what the sink records, the end
// of a tone, when play() returns, outages, stalls and restarts, and a held
// grid tone.

#include "kit/fixtures.h"
#include "kit/sinkrecorder.h"
#include "pitchgrid/gridtone.h"
#include "base/errors.h"
#include "kit/probe.h"
#include "base/guard.h"
#include "base/pump.h"
#include "sound/audiooutput.h"
#include "device/pulseaudiooutput.h"
#include "sound/volume.h"
#include "sound/waveimage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {


// What this process writes to stderr while it lives.
class StderrCapture {
public:
    StderrCapture() : m_file(m_dir.filePath("stderr"))
    {
        fflush(stderr);
        m_saved = dup(2);
        const int fd = open(QFile::encodeName(m_file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        fflush(stderr);
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
    int m_saved = -1;
};

// The frames at the start of a new stream that PipeWire may change while its
// graph starts (50 ms, two of its periods); PulseAudio plays them exactly.
constexpr int kFreshStreamFrames = 2205;

// The frames of an image as the sink records them at full volume.
QByteArray FramesOf(const WaveImage &image) { return image.bytes().mid(kHeaderSize); }

} // namespace

class TestDevice : public QObject {
    Q_OBJECT
private slots:
    // Plays through the sound server into the private null sink that the test command
    // starts, records its monitor and finds the frames unchanged or scaled.
    void endToEndThroughSoundServer()
    {
        const QByteArray sink = qgetenv("QUENLO_TEST_SINK");
        if (sink.isEmpty())
            QSKIP("no private sound server (the test command starts one)");
        QTemporaryDir dir;
        SinkRecorder rec(dir.filePath("capture.raw"));

        const struct { uint16_t left, right; } volumes[] = {{65535, 65535}, {0, 32768}, {32768, 65535}};
        {
            PulseAudioOutput out([] {});
            for (int k = 0; k < 3; ++k) {
                const WaveImage image = imageOf(20, [k](int i) { return probe(i + 5000 * k); });
                out.setVolume(volumes[k].left, volumes[k].right);
                out.play(image);
            }
        } // lets the last sound end
        QThread::msleep(300);
        const QByteArray cap = rec.recorded();
        QVERIFY2(cap.size() > 3 * 8820 * 4, "the monitor recorded too little");
        for (int k = 0; k < 3; ++k) {
            QByteArray expected;
            for (int i = 0; i < 8820; ++i) {
                const int16_t s = probe(i + 5000 * k);
                const int16_t l = ApplyGain(s, volumes[k].left), r = ApplyGain(s, volumes[k].right);
                expected.append(reinterpret_cast<const char *>(&l), 2);
                expected.append(reinterpret_cast<const char *>(&r), 2);
            }
            QVERIFY2(cap.indexOf(expected) >= 0, qPrintable(QString("image %1 not found in the capture").arg(k)));
        }
    }

    // 24-bit and float frames reach the sink exactly, one stream after
    // another as the format changes, none cut short (values an s16 sink holds
    // exactly under both servers' conversions: 24-bit k·256, float k/32768
    // with |k| < 2^14).
    void otherEncodingsThroughSoundServer()
    {
        const QByteArray sink = qgetenv("QUENLO_TEST_SINK");
        if (sink.isEmpty())
            QSKIP("no private sound server (the test command starts one)");
        QTemporaryDir dir;
        SinkRecorder rec(dir.filePath("capture.raw"));
        auto k = [](int i, int channel) { return int16_t(probe(i + 977 * channel) / 2); };
        constexpr int kFrames = 8820;
        QByteArray s24, f32, s16;
        for (int i = 0; i < kFrames; ++i)
            for (int channel = 0; channel < 2; ++channel) {
                const int32_t v = int32_t(k(i, channel)) * 256;
                s24.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF));
                const float f = float(k(i + kFrames, channel)) / 32768;
                f32.append(reinterpret_cast<const char *>(&f), 4);
                const int16_t w = k(i + 2 * kFrames, channel);
                s16.append(reinterpret_cast<const char *>(&w), 2);
            }
        {
            PulseAudioOutput out([] {});
            QVERIFY(out.playPcm(PcmFormat{44100, 2, PcmEncoding::S24}, s24.constData(), kFrames));
            QVERIFY(out.playPcm(PcmFormat{44100, 2, PcmEncoding::Float32}, f32.constData(), kFrames));
            QVERIFY(out.playPcm(PcmFormat{44100, 2, PcmEncoding::S16}, s16.constData(), kFrames));
            QVERIFY(out.playedWhole());
        }
        QThread::msleep(300);
        const QByteArray cap = rec.recorded();
        for (int part = 0; part < 3; ++part) {
            QByteArray expected;
            for (int i = 0; i < kFrames; ++i)
                for (int channel = 0; channel < 2; ++channel) {
                    const int16_t w = k(i + part * kFrames, channel);
                    expected.append(reinterpret_cast<const char *>(&w), 2);
                }
            QVERIFY2(cap.indexOf(expected) >= 0, qPrintable(QString("part %1 not found in the capture").arg(part)));
        }
    }

    // A tone heard whole while the output stays open for the next one: the
    // last part, shorter than the server's period, must not wait for more.
    void wholeToneWithoutAnotherAfterIt()
    {
        const QByteArray sink = qgetenv("QUENLO_TEST_SINK");
        if (sink.isEmpty())
            QSKIP("no private sound server (the test command starts one)");
        QTemporaryDir dir;
        const WaveImage image = imageOf(21, [](int i) { return probe(i + 311); }); // 9261 frames, no whole period
        PulseAudioOutput out([] {});
        {
            SinkRecorder recording(dir.filePath("capture.raw"), sink);
            out.play(image);
            QThread::msleep(400);
        }
        QVERIFY(out.streamOpen());
        QFile capture(dir.filePath("capture.raw"));
        QVERIFY(capture.open(QIODevice::ReadOnly));
        QVERIFY2(capture.readAll().contains(FramesOf(image)), "the end of the tone was held back");
        // The desktop's mixer shows the stream with the program's installed icon.
        QProcess pactl;
        pactl.start("pactl", {"list", "sink-inputs"});
        QVERIFY(pactl.waitForFinished(10000));
        const QByteArray streams = pactl.readAllStandardOutput();
        QVERIFY2(streams.contains("application.icon_name = \"example.quenlo.Quenlo\""), streams.constData());
    }

    // play() returns when about 100 ms are left to hear, so that a repetition
    // decided on meanwhile follows without a gap: before the end, not long before.
    void playReturnsAbout100MillisecondsBeforeTheEnd()
    {
        if (qgetenv("QUENLO_TEST_SINK").isEmpty())
            QSKIP("no private sound server (the test command starts one)");
        PulseAudioOutput out([] {});
        out.play(imageOf(10, probe)); // the stream is open
        QThread::msleep(300);
        QElapsedTimer clock;
        clock.start();
        out.play(imageOf(100, probe));
        const qint64 took = clock.elapsed();
        QVERIFY2(took > 1000 - PulseAudioOutput::kEarlyReturnMs - 200 && took < 1000,
                 qPrintable(QString("a 1000 ms tone returned after %1 ms").arg(took)));
    }

    // A sound server that is not there yet, appears, and goes away again: the
    // output waits silently while there is none, says so once, and sounds
    // again as soon as one answers. Meanwhile only repaints happen: a timer
    // and a handler posted during the wait run at the next pump.
    void outageAndRecovery()
    {
        const QByteArray script = qgetenv("QUENLO_SOUND_SERVER_SCRIPT");
        if (script.isEmpty())
            QSKIP("needs scripts/sound-server (the test command names it)");
        QTemporaryDir dir;
        auto serverCommand = [&](const char *what) {
            QProcess p;
            p.start(QString::fromLocal8Bit(script), {what, dir.path()});
            return p.waitForFinished(20000) && p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
        };
        const QByteArray server = serverCommand("address"); // the server to come
        QVERIFY(!server.isEmpty());
        struct StopServer {
            std::function<QByteArray(const char *)> command;
            ~StopServer() { command("stop"); } // also when a check fails
        } stopServer{serverCommand};
        const QByteArray previous = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", server);
        StderrCapture err;
        const WaveImage image = imageOf(50, [](int i) { return probe(i + 77); });
        {
            PulseAudioOutput out(ProcessPaintOnly);
            bool timerRan = false, handlerRan = false;
            QTimer::singleShot(20, [&] { timerRan = true; });
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { RunHandler([&] { handlerRan = true; }); }, Qt::QueuedConnection);
            QElapsedTimer clock;
            clock.start();
            out.play(image); // no server yet
            const qint64 waited = clock.elapsed();
            QVERIFY2(waited >= 300, qPrintable(QString("returned after %1 ms").arg(waited)));
            QVERIFY(!timerRan);
            QVERIFY(!handlerRan);
            ProcessMessages();
            QVERIFY(handlerRan);
            QVERIFY(timerRan);
            out.play(image);
            QCOMPARE(err.text().count("no sound output"), 1);

            QCOMPARE(serverCommand("start"), server);
            {
                SinkRecorder recording(dir.filePath("capture.raw"), "quenlo_test", server);
                out.play(image);
                QVERIFY(out.streamOpen());
                QThread::msleep(300);
            }
            QFile capture(dir.filePath("capture.raw"));
            QVERIFY(capture.open(QIODevice::ReadOnly));
            QVERIFY2(capture.readAll().contains(FramesOf(image)), "the tone after the server appeared is missing");
            QVERIFY(err.text().contains("sound output is back"));

            // Nothing to play for a second: the stream goes.
            QTRY_VERIFY_WITH_TIMEOUT(!out.streamOpen(), 3000);

            serverCommand("stop");
            clock.restart();
            out.play(image);
            QVERIFY(clock.elapsed() >= 300);
            QCOMPARE(err.text().count("no sound output"), 2);
        }
        err.restore();
        qputenv("PULSE_SERVER", previous);
    }

    // A server that hangs, a sink that is suspended, a server that restarts
    // while a tone plays or while the stream waits idle for the next one:
    // each play returns within the sound's length and two seconds, an outage
    // says so, and the next play is heard.
    void playReturnsWhateverTheServerDoes_data()
    {
        QTest::addColumn<QString>("event");
        for (const char *e : {"stall", "suspended sink", "restart during a play", "restart in the idle second"})
            QTest::newRow(e) << e;
    }
    void playReturnsWhateverTheServerDoes()
    {
        QFETCH(QString, event);
        const QByteArray script = qgetenv("QUENLO_SOUND_SERVER_SCRIPT");
        if (script.isEmpty())
            QSKIP("needs scripts/sound-server (the test command names it)");
        QTemporaryDir dir;
        // Runs from any thread: the script with one of its commands, for this server.
        const std::string command = "'" + script.toStdString() + "' %s '" + dir.path().toStdString() + "' >/dev/null 2>&1";
        auto server = [command](const char *what) {
            char line[4096];
            std::snprintf(line, sizeof line, command.c_str(), what);
            return std::system(line) == 0;
        };
        const QByteArray address = "unix:" + QFile::encodeName(dir.path()) + "/runtime/pulse/native";
        auto suspend = [address](bool on) {
            const std::string line = "PULSE_SERVER='" + address.toStdString() + "' pactl suspend-sink quenlo_test "
                                     + (on ? "1" : "0");
            return std::system(line.c_str()) == 0;
        };
        QVERIFY(server("start"));
        struct StopServer {
            std::function<bool(const char *)> command;
            ~StopServer() { command("stop"); } // also when a check fails
        } stopServer{server};
        const QByteArray previous = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", address);
        StderrCapture err;
        constexpr int kToneMs = 1000, kBoundMs = kToneMs + 2000 + 500; // slack for a busy machine
        {
            PulseAudioOutput out([] {});
            out.play(imageOf(10, probe)); // the stream is open
            QElapsedTimer clock;
            if (event == "restart in the idle second") {
                QVERIFY(server("stop"));
                QVERIFY(server("start"));
            } else {
                std::thread meddler([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    if (event == "stall")
                        server("pause");
                    else if (event == "suspended sink")
                        suspend(true);
                    else
                        server("stop") && server("start");
                });
                clock.start();
                out.play(imageOf(kToneMs / 10, [](int i) { return probe(i + 1000); }));
                const qint64 took = clock.elapsed();
                meddler.join();
                QVERIFY2(took <= kBoundMs, qPrintable(QString("play took %1 ms").arg(took)));
                // PipeWire's pulse server keeps a sink with a playing stream
                // running: there the tone under the suspension may be whole.
                if (event != "suspended sink" || qgetenv("QUENLO_SOUND_SERVER") != "pipewire")
                    QVERIFY(!out.playedWhole());
                QCOMPARE(err.text().count("no sound output"), out.playedWhole() ? 0 : 1);
                if (event == "stall")
                    QVERIFY(server("resume"));
                if (event == "suspended sink") {
                    QVERIFY(suspend(false));
                    // There a stream kept open across the suspension lost the
                    // start of its next tone: the next tone comes after the
                    // idle second, on a stream of its own.
                    QThread::msleep(1500);
                }
            }
            // The next play finds the server again.
            const WaveImage next = imageOf(kToneMs / 10, [](int i) { return probe(i + 3000); });
            {
                SinkRecorder recording(dir.filePath("capture.raw"), "quenlo_test", address);
                clock.restart();
                out.play(next);
                const qint64 took = clock.elapsed();
                QVERIFY2(took <= kBoundMs, qPrintable(QString("the next play took %1 ms").arg(took)));
                QThread::msleep(400);
            }
            QFile capture(dir.filePath("capture.raw"));
            QVERIFY(capture.open(QIODevice::ReadOnly));
            // A fresh PipeWire stream on a fresh server may change its first
            // frames while the graph starts: the rest of the tone is heard exactly.
            QVERIFY2(capture.readAll().contains(FramesOf(next).mid(kFreshStreamFrames * 4)), "the next tone was not heard");
        }
        err.restore();
        qputenv("PULSE_SERVER", previous);
    }

    // The repetitions of a held grid tone follow each other with no frame in
    // between.
    void heldGridToneHasNoGap()
    {
        const QByteArray sink = qgetenv("QUENLO_TEST_SINK");
        if (sink.isEmpty())
            QSKIP("no private sound server (the test command starts one)");
        QTemporaryDir dir;
        SinkRecorder recorder(dir.filePath("capture.raw"));
        {
            TestServices services;
            PulseAudioOutput device([] {});
            InstallAudioOutput(&device);
            int passes = 0;
            PlayGridTone(10, 441, [&] { return ++passes < 4; });
        }
        QThread::msleep(300);
        const QByteArray capture = recorder.recorded();
        std::array<double, 8> voices;
        voices.fill(441);
        const QByteArray frames = RenderGridChord(10, voices).bytes().mid(44);
        // Back to back from the end of the first (whose first frames a fresh
        // PipeWire stream may change) to the end of the fourth.
        QVERIFY2(capture.indexOf(frames.mid(kFreshStreamFrames * 4) + frames + frames + frames) >= 0,
                 "four repetitions back to back not found in the capture");
    }
};

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
