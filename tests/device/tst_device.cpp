// Playback through the real sound server: what the sink records, the end
// of a tone, when play() returns, outages, stalls and restarts, and a held
// grid tone.

#include "kit/fixtures.h"
#include "kit/sinkrecorder.h"
#include "pitchgrid/gridtone.h"
#include "base/errors.h"
#include "kit/probe.h"
#include "widgets/guard.h"
#include "widgets/pump.h"
#include "sound/audiooutput.h"
#include "device/pulseaudiooutput.h"
#include "sound/backgroundplayer.h"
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

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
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

// PULSE_SERVER pointing at another server while it lives, also when a check fails.
class ServerAddress {
public:
    explicit ServerAddress(const QByteArray &address) : m_previous(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address);
    }
    ~ServerAddress() { qputenv("PULSE_SERVER", m_previous); }
    ServerAddress(const ServerAddress &) = delete;
    ServerAddress &operator=(const ServerAddress &) = delete;

private:
    QByteArray m_previous;
};

// A sound server of the test's own (scripts/sound-server, named by the test
// command), stopped when it goes, also when a check fails. Its commands may
// come from any thread; each is awaited, and one that fails says why.
class OwnServer {
public:
    OwnServer() : m_script(qgetenv("QUENLO_SOUND_SERVER_SCRIPT")) {}
    ~OwnServer()
    {
        if (available())
            command("stop");
    }
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    bool available() const { return !m_script.isEmpty(); }
    QByteArray address() const { return "unix:" + QFile::encodeName(m_dir.path()) + "/runtime/pulse/native"; }
    bool start() { return command("start"); }
    bool stop() { return command("stop"); }
    // Stops its processes as a hung server would be, and lets them go on:
    // signals sent at once, with no shell in between, so that it happens
    // when the test asks for it.
    void pause() { signalAll(SIGSTOP); }
    void resume() { signalAll(SIGCONT); }
    bool suspendSink(bool on)
    {
        const std::string line = "PULSE_SERVER='" + address().toStdString() + "' pactl suspend-sink quenlo_test "
                                 + (on ? "1" : "0");
        return std::system(line.c_str()) == 0;
    }

private:
    bool command(const char *what)
    {
        const std::string dir = m_dir.path().toStdString();
        const std::string line = "'" + m_script.toStdString() + "' " + what + " '" + dir + "' >/dev/null 2>'" + dir
                                 + "/command.log'";
        if (std::system(line.c_str()) == 0)
            return true;
        QFile log(m_dir.filePath("command.log"));
        log.open(QIODevice::ReadOnly);
        qWarning("sound server %s failed: %s", what, log.readAll().constData());
        return false;
    }
    void signalAll(int signal)
    {
        QFile pids(m_dir.filePath("pids"));
        if (!pids.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &pid : pids.readAll().split('\n'))
            if (pid.toInt() > 0)
                ::kill(pid.toInt(), signal);
    }

    QByteArray m_script;
    QTemporaryDir m_dir;
};

// The frames of an image as the sink records them at full volume.
QByteArray FramesOf(const WaveImage &image) { return BytesOf(image).mid(kHeaderSize); }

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
        QVERIFY(rec.started());

        const struct { uint16_t left, right; } volumes[] = {{65535, 65535}, {0, 32768}, {32768, 65535}};
        {
            PulseAudioOutput out([] {});
            for (int k = 0; k < 3; ++k) {
                const WaveImage image = imageOf(20, [k](int i) { return probe(i + 5000 * k); });
                out.setVolume(volumes[k].left, volumes[k].right);
                out.play(image);
            }
        } // lets the last sound end
        for (int k = 0; k < 3; ++k) {
            QByteArray expected;
            for (int i = 0; i < 8820; ++i) {
                const int16_t s = probe(i + 5000 * k);
                const int16_t l = ApplyGain(s, volumes[k].left), r = ApplyGain(s, volumes[k].right);
                expected.append(reinterpret_cast<const char *>(&l), 2);
                expected.append(reinterpret_cast<const char *>(&r), 2);
            }
            QVERIFY2(rec.waitFor(expected), qPrintable(QString("image %1 not found in the capture").arg(k)));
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
        QVERIFY(rec.started());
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
        for (int part = 0; part < 3; ++part) {
            QByteArray expected;
            for (int i = 0; i < kFrames; ++i)
                for (int channel = 0; channel < 2; ++channel) {
                    const int16_t w = k(i + part * kFrames, channel);
                    expected.append(reinterpret_cast<const char *>(&w), 2);
                }
            QVERIFY2(rec.waitFor(expected), qPrintable(QString("part %1 not found in the capture").arg(part)));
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
        SinkRecorder recording(dir.filePath("capture.raw"), sink);
        QVERIFY(recording.started());
        out.play(image);
        // Open for a second after the play: what closing would discard is heard meanwhile.
        QVERIFY(out.streamOpen());
        QVERIFY2(recording.waitFor(FramesOf(image)), "the end of the tone was held back");
        // The desktop's mixer shows the stream with the program's installed icon.
        QProcess pactl;
        pactl.start("pactl", {"list", "clients"});
        QVERIFY(pactl.waitForFinished(10000));
        const QByteArray clients = pactl.readAllStandardOutput();
        QVERIFY2(clients.contains("application.icon_name = \"example.quenlo.Quenlo\""), clients.constData());
    }

    // play() returns when about 100 ms are left to hear, so that a repetition
    // decided on meanwhile follows without a gap: before the end, not long
    // before. The slack is the early return itself: a machine too busy to
    // wake the thread within 100 ms would be heard as a gap, and fails here.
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
        OwnServer server; // not started yet
        if (!server.available())
            QSKIP("needs scripts/sound-server (the test command names it)");
        ServerAddress address(server.address());
        StderrCapture err;
        const WaveImage image = imageOf(50, [](int i) { return probe(i + 77); });
        PulseAudioOutput out(ProcessPaintOnly);
        bool timerRan = false, handlerRan = false;
        QTimer::singleShot(20, [&] { timerRan = true; });
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { RunHandler([&] { handlerRan = true; }); }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        out.play(image); // no server yet
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 300, qPrintable(QString("returned after %1 ms").arg(waited)));
        QVERIFY(!out.playedWhole());
        QVERIFY(!timerRan);
        QVERIFY(!handlerRan);
        ProcessMessages();
        QVERIFY(handlerRan);
        QVERIFY(timerRan);
        out.play(image);
        QCOMPARE(err.text().count("no sound output"), 1);

        QVERIFY(server.start());
        {
            QTemporaryDir dir;
            SinkRecorder recording(dir.filePath("capture.raw"), "quenlo_test", server.address());
            QVERIFY(recording.started());
            out.play(image);
            QVERIFY(out.streamOpen());
            QVERIFY2(recording.waitFor(FramesOf(image)), "the tone after the server appeared is missing");
        }
        QVERIFY(err.text().contains("sound output is back"));

        // Nothing to play for a second: the stream goes.
        QTRY_VERIFY_WITH_TIMEOUT(!out.streamOpen(), 5000);

        QVERIFY(server.stop());
        clock.restart();
        out.play(image);
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(err.text().count("no sound output"), 2);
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
        OwnServer server;
        if (!server.available())
            QSKIP("needs scripts/sound-server (the test command names it)");
        QVERIFY(server.start());
        ServerAddress address(server.address());
        StderrCapture err;
        // The event comes 300 ms into a 3 s tone: long before the tone's
        // last half second is handed over, however late a busy machine lets
        // the meddling thread run. The bound allows 500 ms beyond the
        // promise for a busy machine to wake the waiting thread.
        constexpr int kToneMs = 3000, kBoundMs = kToneMs + 2000 + 500;
        PulseAudioOutput out([] {});
        out.play(imageOf(10, probe)); // the stream is open
        QElapsedTimer clock;
        if (event == "restart in the idle second") {
            QVERIFY(server.stop());
            QVERIFY(server.start());
        } else {
            bool meddled = false;
            std::thread meddler([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (event == "stall") {
                    server.pause();
                    meddled = true;
                } else if (event == "suspended sink") {
                    meddled = server.suspendSink(true);
                } else {
                    meddled = server.stop() && server.start();
                }
            });
            clock.start();
            out.play(imageOf(kToneMs / 10, [](int i) { return probe(i + 1000); }));
            const qint64 took = clock.elapsed();
            meddler.join();
            QVERIFY(meddled);
            QVERIFY2(took <= kBoundMs, qPrintable(QString("play took %1 ms").arg(took)));
            // PipeWire's pulse server keeps a sink with a playing stream
            // running: there the tone under the suspension may be whole.
            if (event != "suspended sink" || qgetenv("QUENLO_SOUND_SERVER") != "pipewire")
                QVERIFY(!out.playedWhole());
            QCOMPARE(err.text().count("no sound output"), out.playedWhole() ? 0 : 1);
            if (event == "stall") {
                server.resume();
                // PipeWire, stopped and resumed, drops one of its periods
                // now and then in the first seconds after, whoever plays:
                // paplay too (5 of 160 runs under load that played within a
                // second of the resume; none of 40 that waited 4 s). What is checked here
                // is the program's way back, so the server gets them.
                QThread::sleep(4);
            }
            if (event == "suspended sink") {
                QVERIFY(server.suspendSink(false));
                // Nothing of a tone that was not heard plays once the sink
                // is back: it counted for nothing. (PipeWire played it whole.)
                if (!out.playedWhole()) {
                    QTemporaryDir quietDir;
                    SinkRecorder quiet(quietDir.filePath("after.raw"), "quenlo_test", server.address());
                    QVERIFY(quiet.started());
                    QThread::msleep(1500);
                    const QByteArray after = quiet.recorded();
                    QVERIFY2(after.count('\0') == after.size(), "the lost tone played once the sink was back");
                }
                // There a stream kept open across the suspension lost the
                // start of its next tone: the next tone comes after the
                // idle second, on a stream of its own.
                QTRY_VERIFY_WITH_TIMEOUT(!out.streamOpen(), 5000);
            }
        }
        // The next play finds the server again.
        const WaveImage next = imageOf(100, [](int i) { return probe(i + 3000); });
        QTemporaryDir dir;
        SinkRecorder recording(dir.filePath("capture.raw"), "quenlo_test", server.address());
        QVERIFY(recording.started());
        clock.restart();
        out.play(next);
        const qint64 took = clock.elapsed();
        QVERIFY2(took <= 1000 + 2000 + 500, qPrintable(QString("the next play took %1 ms").arg(took)));
        QVERIFY2(recording.waitFor(FramesOf(next)), "the next tone was not heard");
    }

    // A sound on a thread of its own (the Hörtest's way): play() returns at
    // once; `done` says whole once the server confirmed the end; stop() cuts
    // the sound short, what was queued unheard, and says not whole at once; a
    // server that hangs after the sound was handed over, or none at all:
    // not whole, and the player says whether sound is back.
    void backgroundPlayer_data()
    {
        QTest::addColumn<QString>("event");
        for (const char *e : {"whole", "stopped", "hangs after the hand-over", "no server"})
            QTest::newRow(e) << e;
    }
    void backgroundPlayer()
    {
        QFETCH(QString, event);
        OwnServer server;
        if (!server.available())
            QSKIP("needs scripts/sound-server (the test command names it)");
        if (event != "no server")
            QVERIFY(server.start());
        ServerAddress address(server.address());
        StderrCapture err;
        const bool shortSound = event == "hangs after the hand-over";
        const WaveImage image = imageOf(shortSound ? 30 : event == "stopped" ? 300 : 100, [](int i) { return probe(i + 4000); });
        std::vector<char> frames(image.data() + kHeaderSize, image.data() + image.size());
        QTemporaryDir dir;
        std::optional<SinkRecorder> recording;
        if (event != "no server") {
            recording.emplace(dir.filePath("capture.raw"), "quenlo_test", server.address());
            QVERIFY(recording->started());
        }
        PulseAudioOutput out([] {});
        std::atomic<int> result{-1};
        std::atomic<int64_t> tookMs{0};
        QElapsedTimer clock;
        {
            BackgroundPlayer player(out);
            clock.start();
            player.play(PcmFormat{}, frames, false, [&](bool whole) {
                tookMs = clock.elapsed();
                result = whole;
            });
            // Well below the shortest sound here (300 ms), with room for a
            // busy machine that lets this thread wait (seen: more than 50 ms
            // with four compilers on two cores).
            QVERIFY2(clock.elapsed() < 200, "play() waited for the sound");
            QVERIFY(player.busy());
            if (event == "stopped") {
                QThread::msleep(300);
                clock.restart();
                player.stop();
            } else if (shortSound) {
                QThread::msleep(100); // handed over, not yet heard
                server.pause();
            }
            QTRY_VERIFY_WITH_TIMEOUT(result != -1, 10000);
            if (event == "whole") {
                QCOMPARE(result.load(), 1);
                QVERIFY2(recording->waitFor(FramesOf(image)), "the sound was not heard whole");
            } else {
                QCOMPARE(result.load(), 0);
            }
            if (event == "stopped") {
                // At once: within a tenth of a second and what a busy machine adds.
                QVERIFY2(tookMs < 300, qPrintable(QString("done %1 ms after stop()").arg(tookMs.load())));
                // The next sound, soon after: nothing of the stopped one
                // comes before it or with it.
                QThread::msleep(400);
                const qsizetype before = recording->soFar().size();
                const WaveImage next = imageOf(50, [](int i) { return probe(i + 9000); });
                std::atomic<int> second{-1};
                player.play(PcmFormat{}, std::vector<char>(next.data() + kHeaderSize, next.data() + next.size()), false,
                            [&](bool whole) { second = whole; });
                QTRY_VERIFY_WITH_TIMEOUT(second != -1, 10000);
                QCOMPARE(second.load(), 1);
                QVERIFY2(recording->waitFor(FramesOf(next)), "the next sound was not heard whole");
                const QByteArray after = recording->soFar().mid(before);
                const qsizetype at = after.indexOf(FramesOf(next));
                QVERIFY(at >= 0);
                QVERIFY2(after.left(at).count('\0') == at, "the stopped sound came back before the next one");
                QThread::msleep(3200); // the sound's own length: nothing of its last second comes
                QVERIFY(!recording->soFar().contains(FramesOf(image).right(44100 * 4)));
            }
            if (shortSound) {
                QVERIFY2(tookMs <= 300 + 2000 + 500, qPrintable(QString("done after %1 ms").arg(tookMs.load())));
                server.resume();
            }
            std::atomic<int> back{-1};
            player.check(PcmFormat{}, [&](bool yes) { back = yes; });
            QTRY_VERIFY_WITH_TIMEOUT(back != -1, 10000);
            QCOMPARE(back.load(), event == "no server" ? 0 : 1);
        }
        err.restore();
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
        QVERIFY(recorder.started());
        {
            TestServices services;
            PulseAudioOutput device([] {});
            InstallAudioOutput(&device);
            int passes = 0;
            PlayGridTone(10, 441, [&] { return ++passes < 4; });
        }
        std::array<double, 8> voices;
        voices.fill(441);
        const QByteArray frames = BytesOf(RenderGridChord(10, voices)).mid(44);
        QVERIFY2(recorder.waitFor(frames + frames + frames + frames), "four repetitions back to back not found in the capture");
    }
};

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
