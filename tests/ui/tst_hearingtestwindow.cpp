// The "Hörtest" window on a simulated clock: a listener that hears what the
// window plays above its thresholds gets them back per ear; nothing played is
// louder than the ceiling or reaches the other ear; results saved as CSV and
// PNG and offered for comparison; Escape pauses; the calibration tone.

#include "ui/hearingtestwindow.h"
#include "kit/fixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

using namespace hearing;

namespace {

// Timers that run when the test says, on a clock the test moves.
class FakeTiming : public HearingTestTiming {
public:
    int64_t clock = 0;
    std::multimap<int64_t, std::function<void()>> pending;
    int64_t now() override { return clock; }
    void after(int milliseconds, std::function<void()> action) override
    {
        pending.emplace(clock + std::max(0, milliseconds), std::move(action));
    }
    // Runs the earliest timer; false when none is left.
    bool step()
    {
        if (pending.empty())
            return false;
        auto it = pending.begin();
        clock = std::max(clock, it->first);
        auto action = std::move(it->second);
        pending.erase(it);
        action();
        return true;
    }
};

// Peak of one channel of float stereo frames.
double Peak(const QByteArray &frames, int channel)
{
    const auto *f = reinterpret_cast<const float *>(frames.constData());
    double peak = 0;
    for (qsizetype i = channel; i < frames.size() / 4; i += 2)
        peak = std::max(peak, double(std::fabs(f[i])));
    return peak;
}

} // namespace

class TestHearingTestWindow : public QObject {
    Q_OBJECT
    TestServices services;
    RecordingOutput &output = services.output;

private slots:
    void init() { services.clearRecords(); }

    // The listener hears a tone whose peak on its ear reaches its threshold
    // there, and answers 300 ms after it starts.
    void listenerGetsItsThresholds()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(&timing, folder.path());
        w.ceiling->setValue(-20);
        const std::map<std::pair<Ear, int>, int> truth{
            {{Ear::Left, 250}, -70}, {{Ear::Left, 500}, -72}, {{Ear::Left, 1000}, -75}, {{Ear::Left, 2000}, -73},
            {{Ear::Left, 3000}, -70}, {{Ear::Left, 4000}, -65}, {{Ear::Left, 6000}, -60}, {{Ear::Left, 8000}, -55},
            {{Ear::Right, 250}, -68}, {{Ear::Right, 500}, -70}, {{Ear::Right, 1000}, -74}, {{Ear::Right, 2000}, -72},
            {{Ear::Right, 3000}, -69}, {{Ear::Right, 4000}, -40}, {{Ear::Right, 6000}, -35}, {{Ear::Right, 8000}, -52}};
        double loudest = 0;
        bool otherEarSilent = true;
        QStringList progress;
        output.duringPcm = [&](int index) {
            const RecordedPcm &played = output.pcm[size_t(index)];
            QCOMPARE(played.format, (PcmFormat{48000, 2, PcmEncoding::Float32}));
            QCOMPARE(played.left, uint16_t(65535));
            const Presentation p = *w.procedure()->current(); // the one playing
            const int channel = p.ear == Ear::Left ? 0 : 1;
            loudest = std::max({loudest, Peak(played.frames, 0), Peak(played.frames, 1)});
            otherEarSilent = otherEarSilent && Peak(played.frames, 1 - channel) == 0;
            progress << w.progressLabel->text();
            if (20 * std::log10(Peak(played.frames, channel)) >= truth.at({p.ear, p.frequency}) - 0.01) {
                timing.clock += 300;
                w.heardButton->click();
            }
        };
        w.startButton->click();
        while (timing.step()) {
        }
        QVERIFY(!w.running());
        QVERIFY(loudest <= std::pow(10.0, -20 / 20.0) * (1 + 1e-6)); // never above the ceiling the user chose
        QVERIFY(otherEarSilent);
        QVERIFY(progress.contains("Frequenz 1 von 8, linkes Ohr"));
        QVERIFY(progress.contains("Frequenz 8 von 8, rechtes Ohr"));
        for (const Threshold &t : w.procedure()->thresholds())
            QVERIFY2(t.levelDb && std::abs(*t.levelDb - truth.at({t.ear, t.frequency})) <= 5,
                     qPrintable(QStringLiteral("%1 Hz: %2").arg(t.frequency).arg(t.levelDb.value_or(999))));
        qInfo("the whole test: %.1f simulated minutes", double(timing.clock) / 60000);

        // The results: table, hints (the right ear apart at 4 and 6 kHz), files.
        QCOMPARE(w.table->rowCount(), 8);
        QCOMPARE(w.table->item(2, 0)->text(), QStringLiteral("1000 Hz"));
        QVERIFY(w.table->item(2, 1)->text().endsWith(" dBFS"));
        QVERIFY(w.hintsLabel->text().contains("um mehr als 15 dB"));
        const QStringList csv = QDir(folder.path()).entryList({"hoertest-*.csv"});
        const QStringList png = QDir(folder.path()).entryList({"hoertest-*.png"});
        QCOMPARE(csv.size(), 1);
        QCOMPARE(png.size(), 1);
        std::string error;
        const auto saved = ParseResultCsv(ReadWholeFile(QDir(folder.path()).filePath(csv[0])).toStdString(), error);
        QVERIFY2(saved, error.c_str());
        QCOMPARE(int(saved->thresholds.size()), 16);
        QCOMPARE(saved->ceilingDb, -20);
        QVERIFY(!QImage(QDir(folder.path()).filePath(png[0])).isNull());
        QCOMPARE(w.earlier->count(), 0); // no earlier result yet
    }

    // Earlier results are offered to compare; a broken file is passed over.
    void earlierResults()
    {
        QTemporaryDir folder;
        Result r;
        r.when = "2026-01-02T03:04:05";
        r.thresholds = {{Ear::Left, 1000, -70, false}};
        QFile good(QDir(folder.path()).filePath("hoertest-2026-01-02-030405.csv"));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(QByteArray::fromStdString(ResultCsv(r)));
        good.close();
        QFile broken(QDir(folder.path()).filePath("hoertest-2026-01-01-000000.csv"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("kaputt");
        broken.close();
        FakeTiming timing;
        HearingTestWindow w(&timing, folder.path());
        w.ceiling->setValue(-60); // a never-answering listener ends soon
        w.startButton->click();
        while (timing.step()) {
        }
        QCOMPARE(w.earlier->count(), 1);
        QCOMPARE(w.earlier->item(0)->text(), QStringLiteral("2026-01-02 03:04:05"));
        w.earlier->item(0)->setCheckState(Qt::Checked); // drawn beneath the new one
        for (const Threshold &t : w.procedure()->thresholds())
            QVERIFY(!t.levelDb);
    }

    // Escape pauses (nothing more is played) and resumes; Space answers,
    // also on the focused pause button.
    void escapePauses()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(&timing, folder.path());
        w.startButton->click();
        QTest::keyClick(w.pauseButton, Qt::Key_Space);
        QVERIFY(!w.paused());
        QVERIFY(timing.step()); // the first presentation plays
        const size_t played = output.pcm.size();
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.paused());
        while (timing.step()) {
        }
        QCOMPARE(output.pcm.size(), played);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.paused());
        QVERIFY(timing.step());
        QVERIFY(output.pcm.size() > played || w.procedure()->current()->silent);
    }

    // Enter on a focused button clicks it, as in the program's other windows.
    void enterClicksTheFocusedButton()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(&timing, folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.calibrateButton->setFocus();
        QTest::keyClick(w.calibrateButton, Qt::Key_Return);
        QCOMPARE(output.pcm.size(), size_t(1));
        w.startButton->setFocus();
        QTest::keyClick(w.startButton, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(w.pauseButton->isVisible()); // the test runs
    }

    // The calibration tone: 1 kHz on both ears at -30 dBFS, or the ceiling below it.
    void calibrationTone()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(&timing, folder.path());
        w.calibrateButton->click();
        QCOMPARE(output.pcm.size(), size_t(1));
        const double a = std::pow(10.0, -30 / 20.0);
        QVERIFY(std::fabs(Peak(output.pcm[0].frames, 0) - a) < a * 1e-3);
        QVERIFY(std::fabs(Peak(output.pcm[0].frames, 1) - a) < a * 1e-3);
        QCOMPARE(output.pcm[0].frames.size(), qsizetype(2 * 48000 * 2 * 4));
        w.ceiling->setValue(-45);
        w.calibrateButton->click();
        QVERIFY(Peak(output.pcm[1].frames, 0) <= std::pow(10.0, -45 / 20.0) * (1 + 1e-6));
    }

    // Every control has a name a screen reader says.
    void namesForScreenReaders()
    {
        HearingTestWindow w;
        for (QWidget *c : std::initializer_list<QWidget *>{w.calibrateButton, w.startButton, w.heardButton, w.pauseButton,
                                                            w.againButton, w.ceiling, w.extended, w.table, w.earlier})
            QVERIFY2(!c->accessibleName().isEmpty(), c->metaObject()->className());
        QCOMPARE(w.ceiling->maximum(), 0); // the ceiling can be lowered, never raised above 0 dBFS
    }
};

QTEST_MAIN(TestHearingTestWindow)
#include "tst_hearingtestwindow.moc"
