// The real program under a real X server and the private sound server,
// driven with xdotool at the controls a screen reader finds by their names:
// a held grid tone stops after its current repetition on "Stop" and on
// "Zurück" (which saves first), a held key plays at most two tones, Ctrl+Tab
// leaves the grid while a tone plays, and "Beenden" during the loudspeaker
// test ends the program after the last chord, with the settings saved. Runs in a
// D-Bus session of its own (dbus-run-session) with the accessibility bus.

#include "kit/sinkrecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// How long the program may take to show a window or to answer the
// accessibility bus on a busy machine (the sanitizer build, every core
// taken): far beyond the fraction of a second an idle machine needs. Only
// waiting uses it; what is checked does not change.
constexpr int kPatienceMs = 60000;

QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(kPatienceMs);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The visible window with exactly this title, or an empty text.
QString VisibleWindow(const QString &title, int timeoutMs = kPatienceMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QString id = Run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
        if (!id.isEmpty()) {
            QThread::msleep(500); // mapped; let the program settle before input arrives
            return id;
        }
        QThread::msleep(100);
    }
    return QString();
}

// The screen position of the shown control with this accessible name.
QPoint Locate(const QString &name, const QString &role = QString())
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kPatienceMs) {
        QStringList args{QStringLiteral(QUENLO_ATSPI_LOCATE), name};
        if (!role.isEmpty())
            args << role;
        const QStringList xy = Run("/usr/bin/python3", args).split(' ');
        if (xy.size() == 2)
            return QPoint(xy[0].toInt(), xy[1].toInt());
        QThread::msleep(200);
    }
    return QPoint(-1, -1);
}

void ClickAt(QPoint p, int clicks = 1)
{
    Run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat",
                    QString::number(clicks), "1"});
    QThread::msleep(150);
}

// Clicks a control found by its accessible name, as a user's mouse would.
// While a sound plays the program answers no such question (it handles
// nothing but repaints then): controls needed during a sound are located
// before it starts.
bool Click(const QString &name, const QString &role = QStringLiteral("push button"), int clicks = 1)
{
    const QPoint p = Locate(name, role);
    if (p.x() < 0)
        return false;
    ClickAt(p, clicks);
    return true;
}

// Left channel of a recording.
std::vector<int16_t> LeftChannel(const QString &file)
{
    QFile f(file);
    std::vector<int16_t> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray d = f.readAll();
    for (qsizetype i = 0; i + 3 < d.size(); i += 4) {
        int16_t v;
        memcpy(&v, d.constData() + i, 2);
        out.push_back(v);
    }
    return out;
}

// The frames of a recording that are not silent (both channels 0), in order.
QByteArray SoundingFrames(const QByteArray &frames)
{
    QByteArray out;
    out.reserve(frames.size());
    for (qsizetype i = 0; i + 3 < frames.size(); i += 4)
        if (frames[i] || frames[i + 1] || frames[i + 2] || frames[i + 3])
            out.append(frames.constData() + i, 4);
    return out;
}

// Frames from the first to the last sample that is not 0.
int SoundingSpan(const std::vector<int16_t> &s)
{
    int first = -1, last = -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) {
            if (first < 0)
                first = int(i);
            last = int(i);
        }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QProcess program;
    QProcess accessibilityBus;

    QByteArray settings()
    {
        QFile f(dir.filePath("quenlo.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        const QByteArray display = qgetenv("QUENLO_TEST_DISPLAY");
        if (display.isEmpty() || qgetenv("QUENLO_TEST_SINK").isEmpty())
            QSKIP("needs the X server and the sound server that the test command starts");
        qputenv("DISPLAY", display); // for xdotool
        // A copy of the program in a folder of its own: its settings and test.wav go there.
        QVERIFY(QFile::copy(QStringLiteral(QUENLO_BINARY), dir.filePath("quenlo")));
        QFile::setPermissions(dir.filePath("quenlo"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", QString::fromLocal8Bit(display));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        program.setProcessEnvironment(env);
        accessibilityBus.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
        QVERIFY(accessibilityBus.waitForStarted());
        QThread::msleep(500);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(dir.filePath("quenlo"), {});
        QVERIFY(program.waitForStarted());
        QVERIFY(!VisibleWindow("Tongenerator").isEmpty());
    }
    void cleanupTestCase()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        accessibilityBus.terminate();
        accessibilityBus.waitForFinished();
    }

    // The about text on the first paint: its red product name and blue lines.
    void startWindowShowsTheAboutText()
    {
        const QString start = VisibleWindow("Tongenerator");
        const QString shot = dir.filePath("start.png");
        Run("import", {"-window", start, shot});
        const QImage image(shot);
        QVERIFY(!image.isNull());
        int red = 0, blue = 0, green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                red += p == qRgb(255, 0, 0);
                blue += p == qRgb(0, 0, 255);
                green += p == qRgb(0, 128, 0);
            }
        QVERIFY2(red > 200 && blue > 500 && green > 200,
                 qPrintable(QString("red %1, blue %2, green %3").arg(red).arg(blue).arg(green)));
    }

    void heldGridToneStopsAfterItsRepetition()
    {
        QVERIFY(Click("musikalisch in Halbton- oder Oktavschritten"));
        QVERIFY(!VisibleWindow("Tonhöhe bestimmen").isEmpty());
        // Length 300 ms, held: 1.5 s per repetition.
        QVERIFY(Click("Länge [ms]", "spin button", 3));
        Run("xdotool", {"type", "300"});
        QVERIFY(Click("Aushalten", "check box"));
        const int repetition = 1500 * 441 / 10;

        const QPoint stop = Locate("Stop"), back = Locate("Zurück");
        QVERIFY(stop.x() >= 0 && back.x() >= 0);
        for (const char *how : {"Stop", "Zurück"}) {
            const QString file = dir.filePath(QString("held-%1.raw").arg(how));
            {
                SinkRecorder recorder(file);
                QVERIFY(recorder.started());
                QVERIFY(Click("440 a1, Oktave 6, Stufe 1", "table cell"));
                QThread::msleep(2300);
                if (QString(how) == "Stop") {
                    ClickAt(stop);
                } else {
                    ClickAt(back);
                    QVERIFY(!VisibleWindow("Tongenerator").isEmpty());
                    // Saved while still held: five times the length.
                    QVERIFY(settings().startsWith("1500\r\n"));
                }
                // The repetition under way ends; a second of silence says nothing follows.
                QVERIFY(recorder.waitForSilence(1000));
            }
            const int span = SoundingSpan(LeftChannel(file));
            const int whole = (span + repetition / 2) / repetition;
            QVERIFY2(whole >= 1 && whole <= 3, qPrintable(QString("%1 frames").arg(span)));
            // Only whole repetitions: each tone's own silent first and last frames are outside the span.
            QVERIFY2(std::abs(span - whole * repetition) <= 4, qPrintable(QString("%1 frames").arg(span)));
            if (QString(how) == "Stop")
                QVERIFY(Click("Aushalten", "check box")); // hold again for the next round
        }
    }

    // ↓ held for a second in the grid while 1 s tones play: the key's
    // repeats during a tone are one key-down, so at most two tones sound
    // (not one per repeat, a dozen).
    void heldArrowKeyPlaysAtMostTwoTones()
    {
        QVERIFY(Click("musikalisch in Halbton- oder Oktavschritten"));
        QVERIFY(!VisibleWindow("Tonhöhe bestimmen").isEmpty());
        QVERIFY(Click("Länge [ms]", "spin button", 3));
        Run("xdotool", {"type", "1000"});
        const QPoint cell = Locate("440 a1, Oktave 6, Stufe 1", "table cell");
        const QPoint back = Locate("Zurück");
        QVERIFY(cell.x() >= 0 && back.x() >= 0);
        const QString file = dir.filePath("held-key.raw");
        qsizetype before = 0;
        {
            SinkRecorder recorder(file);
            QVERIFY(recorder.started());
            ClickAt(cell);
            QVERIFY(recorder.waitForSilence(500)); // the click's own tone
            before = QFileInfo(file).size();
            Run("xdotool", {"keydown", "Down"});
            QThread::msleep(1000);
            Run("xdotool", {"keyup", "Down"});
            QVERIFY(recorder.waitForSilence(1500));
        }
        const std::vector<int16_t> samples = LeftChannel(file);
        const int span = SoundingSpan({samples.begin() + before / 4, samples.end()});
        // Two tones of a second; 100 ms more for a busy machine that starts
        // the second late (a third tone would add a whole second).
        QVERIFY2(span > 0 && span <= 2 * 44100 + 4410, qPrintable(QString("%1 frames sounded").arg(span)));
        // As the next test expects the window: 300 ms, back at the start.
        QVERIFY(Click("Länge [ms]", "spin button", 3));
        Run("xdotool", {"type", "300"});
        ClickAt(back);
        QVERIFY(!VisibleWindow("Tongenerator").isEmpty());
    }

    // Ctrl+Tab as people press it, Ctrl a moment before Tab: Ctrl plays the
    // cell's tone, and Tab arrives while it plays. With no further input the
    // focus leaves the grid for "Zurück", which draws its focus frame; Space
    // then clicks it.
    void ctrlTabLeavesTheGridWhileATonePlays()
    {
        QVERIFY(Click("musikalisch in Halbton- oder Oktavschritten"));
        QVERIFY(!VisibleWindow("Tonhöhe bestimmen").isEmpty());
        const QPoint cell = Locate("440 a1, Oktave 6, Stufe 1", "table cell");
        const QPoint back = Locate("Zurück");
        QVERIFY(cell.x() >= 0 && back.x() >= 0);
        auto shot = [&] {
            const QString file = dir.filePath("zurueck.png");
            Run("import", {"-window", "root", "-crop", QStringLiteral("80x26+%1+%2").arg(back.x() - 40).arg(back.y() - 13), file});
            return QImage(file);
        };
        ClickAt(cell); // the grid has the focus; its 300 ms tone
        QThread::msleep(1500);
        const QImage before = shot();
        QVERIFY(!before.isNull());
        Run("xdotool", {"keydown", "ctrl"});
        QThread::msleep(100);
        Run("xdotool", {"key", "Tab"});
        Run("xdotool", {"keyup", "ctrl"});
        QThread::msleep(2000); // the tone has ended; nothing else arrives
        QVERIFY2(shot() != before, "\"Zurück\" did not get the focus");
        Run("xdotool", {"key", "space"});
        QVERIFY(!VisibleWindow("Tongenerator").isEmpty());
    }

    void beendenDuringTheLoudspeakerTest()
    {
        const QString start = VisibleWindow("Tongenerator");
        QVERIFY(!start.isEmpty());
        const QString file = dir.filePath("speakertest.raw");
        QElapsedTimer clock;
        const QPoint beenden = Locate("Beenden");
        QVERIFY(beenden.x() >= 0);
        {
            SinkRecorder recorder(file);
            QVERIFY(recorder.started());
            QVERIFY(Click("Lautsprechertest"));
            clock.start();
            QThread::msleep(2000);
            // The picture is on the window while the chords play, one pixel per '+'.
            const QString shot = dir.filePath("banner.png");
            Run("import", {"-window", start, shot});
            const QImage image(shot);
            int picture = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    picture += image.pixel(x, y) == qRgb(162, 2, 106);
            QCOMPARE(picture, 3054);
            ClickAt(beenden);
            QThread::msleep(1000);
            QCOMPARE(program.state(), QProcess::Running); // the chords go on
            // with the window on screen as the test left it
            QCOMPARE(Run("xdotool", {"search", "--onlyvisible", "--name", "^Tongenerator$"}).section('\n', 0, 0), start);
            QVERIFY(program.waitForFinished(kPatienceMs));
            // The sink's monitor hands the last frames to the recorder a little later.
            QVERIFY(recorder.waitForSilence(1000));
        }
        QVERIFY(clock.elapsed() > 7000);
        QCOMPARE(program.exitCode(), 0);
        // All six chords sounded whole and in order, as quenlo-render makes
        // them, and nothing after the last: a busy machine may delay the
        // program (a moment of silence where the server ran dry), never
        // change what it plays. So silent frames are left out on both sides
        // (the gaps of a busy machine are measured by scripts/sound-check).
        QProcess render;
        render.start(QStringLiteral(QUENLO_RENDER_BINARY), {"speakertest", "-o", "-"});
        QVERIFY(render.waitForFinished(60000));
        const QByteArray chords = render.readAllStandardOutput().mid(44);
        QCOMPARE(chords.size(), 700 * 441 * 4);
        QFile recording(file);
        QVERIFY(recording.open(QIODevice::ReadOnly));
        const QByteArray captured = SoundingFrames(recording.readAll());
        qsizetype at = 0, from = 0;
        for (const int hundredths : {150, 50, 100, 150, 50, 200}) {
            // Its second half: where the server ran dry at a chord's start
            // (the sanitizer build saves test.wav slowly before each chord),
            // PipeWire's pulse server has been seen to alter the first frames.
            const QByteArray whole = SoundingFrames(chords.mid(from, hundredths * 441 * 4));
            const QByteArray chord = whole.mid(whole.size() / 8 * 4);
            from += hundredths * 441 * 4;
            const qsizetype found = captured.indexOf(chord, at);
            QVERIFY2(found >= 0, qPrintable(QString("the chord of %1 hundredths is missing").arg(hundredths)));
            at = found + chord.size();
        }
        QVERIFY2(captured.mid(at).count('\0') == captured.size() - at, "sound after the last chord");
        // Saved at the end, with the hold box unticked: the length undivided.
        QVERIFY(settings().startsWith("300\r\n"));
        QVERIFY(QFile::exists(dir.filePath("test.wav")));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
