// WAV images, volume words, gain, and playback through the real sound server.

#include "kit/sinkrecorder.h"
#include "base/errors.h"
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

WaveImage imageOf(uint32_t hundredths, const std::function<int16_t(int)> &sample)
{
    WaveHeader h;
    BuildWaveHeader(h);
    const WaveSizes s = SizesFor(hundredths);
    SetWaveSizes(h, s);
    WaveImage img(h, s.frames);
    for (int i = 0; i < s.frames; ++i)
        img.appendFrame(sample(i), sample(i));
    return img;
}

// A signal that never repeats within the test, so an exact search finds one place.
int16_t probe(int i) { return int16_t(((int64_t(i) * 7919) % 20011) - 10005); }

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

// Records a sink's monitor into a file while it lives.
// The frames of an image as the sink records them at full volume.
QByteArray FramesOf(const WaveImage &image) { return image.bytes().mid(kHeaderSize); }

} // namespace

class TestSound : public QObject {
    Q_OBJECT
private slots:
    void headerOfOneSecond()
    {
        // fromHex skips the spaces.
        const QByteArray expected = QByteArray::fromHex(
            "52494646 34B10200 57415645 666D7420 10000000 0100 0200 44AC0000 10B10200 0400 1000 64617461 10B10200");
        const WaveImage img = imageOf(100, [](int) { return int16_t(0); });
        QCOMPARE(img.bytes().left(44), expected);
        QCOMPARE(img.size(), 176444);
    }

    void sizes_data()
    {
        QTest::addColumn<uint>("hundredths");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("riffSize");
        QTest::addColumn<int>("imageLength");
        QTest::newRow("empty") << 0u << 0 << 36 << 44;
        QTest::newRow("one hundredth") << 1u << 441 << 1800 << 1808;
        QTest::newRow("ten seconds") << 1000u << 441000 << 1764036 << 1764044;
    }
    void sizes()
    {
        QFETCH(uint, hundredths);
        QFETCH(int, frames);
        QFETCH(int, riffSize);
        QFETCH(int, imageLength);
        const WaveImage img = imageOf(hundredths, probe);
        QCOMPARE(img.declaredFrames(), frames);
        QCOMPARE(img.storedFrames(), frames);
        QCOMPARE(img.size(), qsizetype(imageLength));
        uint32_t riff;
        memcpy(&riff, img.data() + 4, 4);
        QCOMPARE(int(riff), riffSize);
    }

    void sizeLimit()
    {
        const WaveSizes s = SizesFor(1217394);
        QCOMPARE(s.dataSize, 1217394 * 1764);
        QVERIFY_THROWS_EXCEPTION(OverflowError, SizesFor(1217395));
        // A count beyond the signed range reads as negative: a range error.
        QVERIFY_THROWS_EXCEPTION(RangeError, SizesFor(uint32_t(-1)));
    }

    void volumeWord_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("volume");
        const int table[][2] = {{0, 0},      {1, 655},    {10, 6554},  {25, 16384}, {33, 21627},
                                {50, 32768}, {66, 43254}, {75, 49152}, {99, 64881}, {100, 65535}};
        for (auto [p, v] : table)
            QTest::addRow("%d", p) << p << v;
    }
    void volumeWord()
    {
        QFETCH(int, position);
        QFETCH(int, volume);
        QCOMPARE(int(VolumeWord(position)), volume);
    }

    void volumeWordOutOfRange()
    {
        QVERIFY_THROWS_EXCEPTION(RangeError, VolumeWord(101));
        QVERIFY_THROWS_EXCEPTION(RangeError, VolumeWord(-1));
    }

    void gain_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("expected");
        QTest::newRow("full keeps") << -32768 << 65535 << -32768;
        QTest::newRow("full keeps max") << 32767 << 65535 << 32767;
        QTest::newRow("silence") << 12345 << 0 << 0;
        QTest::newRow("half up") << 32000 << 32768 << 16000;
        QTest::newRow("half negative") << -32000 << 32768 << -16000;
        QTest::newRow("rounds to nearest") << 3 << 32768 << 2;
    }
    void gain()
    {
        QFETCH(int, sample);
        QFETCH(int, level);
        QFETCH(int, expected);
        QCOMPARE(int(ApplyGain(int16_t(sample), uint16_t(level))), expected);
    }

    // The file is a standard PCM WAV for readers that share no code with us.
    void fileOpensInIndependentReaders()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("probe.wav");
        const WaveImage img = imageOf(100, probe);
        img.saveToFile(name);
        QCOMPARE(QFile(name).size(), qint64(176444));

        const QString soxi = QStandardPaths::findExecutable("soxi");
        const QString sndinfo = QStandardPaths::findExecutable("sndfile-info");
        if (soxi.isEmpty() || sndinfo.isEmpty())
            QSKIP("sox and sndfile-programs are installed by the test command");
        QProcess p;
        p.start(soxi, {"-s", name}); // number of samples (frames)
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("44100"));
        p.start(soxi, {"-r", name});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("44100"));
        p.start(soxi, {"-c", name});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("2"));
        p.start(sndinfo, {name});
        QVERIFY(p.waitForFinished());
        const QByteArray info = p.readAllStandardOutput();
        QVERIFY2(info.contains("Frames      : 44100"), info.constData());
        QVERIFY2(info.contains("Format      : 0x00010002"), info.constData()); // WAV, PCM 16
        QVERIFY2(!info.contains("Should be"), info.constData());               // no size complaints
    }

    void unwritableFileRaises()
    {
        const WaveImage img = imageOf(1, probe);
        QVERIFY_THROWS_EXCEPTION(FileCreateError, img.saveToFile("/nonexistent-dir/x.wav"));
    }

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
            QVERIFY2(capture.readAll().contains(FramesOf(next)), "the next tone was not heard");
        }
        err.restore();
        qputenv("PULSE_SERVER", previous);
    }
};

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
