// Measuring through the real sound server: quenlo-render measure, a real
// process, playing its sweep into the private server's null sink and
// recording that sink's monitor (a loopback whose answer is known: flat, with
// the server's latency); and what it must refuse, writing nothing.

#include "device/pulseaudiomeasuring.h"
#include "kit/fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

const QString kSink = qEnvironmentVariable("QUENLO_TEST_SINK", "quenlo_test");

struct Measured {
    int status = -1;
    QString out, err;
    QStringList files;
};

Measured Measure(const QStringList &args)
{
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QUENLO_RENDER_BINARY, QStringList{"measure", "-o", "m"} + args);
    p.waitForFinished(120000);
    Measured m;
    m.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    m.out = QString::fromUtf8(p.readAllStandardOutput());
    m.err = QString::fromUtf8(p.readAllStandardError());
    m.files = QDir(dir.path()).entryList(QDir::Files);
    if (m.files.contains("m-response.csv")) {
        QFile csv(dir.filePath("m-response.csv"));
        if (csv.open(QIODevice::ReadOnly))
            m.out += "\n" + QString::fromUtf8(csv.readAll());
    }
    return m;
}

} // namespace

class TestMeasuring : public QObject {
    Q_OBJECT
    QString m_module; // a second null sink, which nobody records

private slots:
    void initTestCase()
    {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=quenlo_elsewhere"});
        QVERIFY(pactl.waitForFinished(30000) && pactl.exitCode() == 0);
        m_module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    }
    void cleanupTestCase()
    {
        if (!m_module.isEmpty())
            QProcess::execute("pactl", {"unload-module", m_module});
    }

    void devicesAreListed()
    {
        PulseAudioMeasuring measuring("tst_measuring");
        const SoundDevices d = measuring.devices();
        QVERIFY(d.reached);
        auto names = [](const std::vector<SoundDevice> &list) {
            QStringList n;
            for (const SoundDevice &s : list)
                n << QString::fromStdString(s.name);
            return n;
        };
        QVERIFY(names(d.sinks).contains(kSink));
        QVERIFY(names(d.sources).contains(kSink + ".monitor"));
    }

    // The loopback: flat within 0.1 dB from 40 Hz to 16 kHz, a latency, the
    // polarity kept, every file written.
    void loopbackThroughTheMonitor()
    {
        // A server that faltered is said so, and measured again (a PipeWire
        // graph that has just started falters now and then).
        Measured m;
        for (int attempt = 0; attempt < 3; ++attempt) {
            m = Measure({"--seconds", "3", "--rate", "44100", "--sink", kSink, "--source", kSink + ".monitor"});
            if (!(m.status == 1 && m.err.contains("Aussetzer")))
                break;
            qInfo("measured again: %s", qPrintable(m.err));
        }
        QVERIFY2(m.status == 0, qPrintable(m.err));
        QCOMPARE(m.files, (QStringList{"m-distortion.csv", "m-ir.wav", "m-recording.wav", "m-response.csv", "m-sweep.wav"}));
        const QStringList lines = m.out.split('\n');
        QVERIFY2(lines.value(0).startsWith("latency_ms: ") && lines.value(0).mid(12).toDouble() >= 0, qPrintable(m.out));
        QCOMPARE(lines.value(1), "polarity: normal");
        QCOMPARE(lines.value(4), "clipped: no");
        double worst = 0;
        int points = 0;
        for (const QString &line : lines.mid(7)) {
            const QStringList row = line.split(',');
            if (row.size() != 3 || row[0].toDouble() < 40 || row[0].toDouble() > 16000)
                continue;
            ++points;
            worst = std::max(worst, std::fabs(row[1].toDouble()));
        }
        QVERIFY(points > 400);
        QVERIFY2(worst <= 0.1, qPrintable(QString("%1 dB off flat").arg(worst)));
    }

    // Refused with what to change, status 1 or 2, nothing written.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("above the ceiling") << QStringList{"--level", "-9"} << 2 << "Obergrenze";
        QTest::newRow("an input that is not there") << QStringList{"--source", "no_such_source", "--seconds", "1"} << 1
                                                    << "Eingang prüfen";
        QTest::newRow("silence: the sweep plays elsewhere")
            << QStringList{"--seconds", "1", "--sink", "quenlo_elsewhere", "--source", kSink + ".monitor"} << 1 << "kam nicht an";
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Measured m = Measure(args);
        QCOMPARE(m.status, status);
        QCOMPARE(m.err.count('\n'), 1);
        QVERIFY2(m.err.contains(says), qPrintable(m.err));
        QVERIFY2(m.files.isEmpty(), qPrintable(m.files.join(' ')));
    }
};

QTEST_GUILESS_MAIN(TestMeasuring)
#include "tst_measuring.moc"
