// The "Hörtest" window on a simulated clock, its sounds on the session's own
// thread: a listener that hears what the window plays above its thresholds
// gets them back per ear; an answer counts while its tone still plays; a
// sound not heard whole counts for nothing and stops the test until sound is
// back; Escape pauses and drops the tone under way; the calibration tone
// plays until stopped; results are saved first, never over an earlier one,
// and earlier ones can be looked at; nothing a stray key does on the results
// page starts or leaves anything.

#include "ui/audiogram.h"
#include "ui/hearingtestwindow.h"
#include "kit/fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <map>
#include <semaphore>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace hearing;
using State = HearingSession::State;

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

double Db(double amplitude) { return 20 * std::log10(amplitude); }

// Waits until the session's sound has ended and what it said has arrived.
bool Settle(HearingTestWindow &w)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (w.session().soundBusy()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    QCoreApplication::processEvents();
    return true;
}

// Runs the left/right check on the simulated clock and starts the test.
bool Begin(HearingTestWindow &w, FakeTiming &timing)
{
    w.startButton->click();
    while (!w.sidesRightButton->isEnabled() && timing.step()) {
    }
    if (!w.sidesRightButton->isEnabled())
        return false;
    w.sidesRightButton->click();
    return Settle(w) && w.page() == HearingTestWindow::TestPage;
}

// A listener on the simulated clock: after each tone it was played, it
// answers `lateMs` after the onset when `hears` says so.
struct Listener {
    using Hearing = std::function<bool(const Presentation &, const RecordedPcm &)>;
    Listener(HearingTestWindow &window, FakeTiming &t, RecordingOutput &o, Hearing h = nullptr)
        : w(window), timing(t), output(o), hears(std::move(h))
    {
    }
    HearingTestWindow &w;
    FakeTiming &timing;
    RecordingOutput &output;
    Hearing hears; // none: hears nothing
    int lateMs = 300;
    // Called when the session has stopped for an outage; the listener goes
    // on when it returns and the session runs again.
    std::function<void()> onOutage;
    std::vector<Presentation> presented; // in the order they were played

    bool runToEnd()
    {
        size_t seen = output.pcm.size();
        for (;;) {
            // A timer that plays a sound plays the presentation current before it.
            const std::optional<Presentation> playing = w.procedure() ? w.procedure()->current() : std::nullopt;
            if (!timing.step())
                return Settle(w);
            if (!Settle(w))
                return false;
            const bool played = output.pcm.size() > seen && playing;
            seen = output.pcm.size();
            if (played)
                presented.push_back(*playing);
            if (w.session().state() == State::Outage) {
                if (!onOutage)
                    return false;
                onOutage();
                seen = output.pcm.size();
                if (w.session().state() != State::Running)
                    return false;
                continue;
            }
            if (played && hears && hears(*playing, output.pcm.back())) {
                timing.clock = playing->onsetMs + lateMs;
                w.heardButton->click();
            }
        }
    }
};

// A test of one frequency with a listener who hears nothing: soon over.
bool ShortTest(HearingTestWindow &w, FakeTiming &timing, RecordingOutput &output)
{
    w.onlyFrequencies = {1000};
    w.ceiling->setValue(-60);
    return Begin(w, timing) && Listener(w, timing, output).runToEnd();
}

// Hears a tone whose peak on its ear reaches the threshold there.
std::function<bool(const Presentation &, const RecordedPcm &)> Hears(const std::map<std::pair<Ear, int>, int> &truth)
{
    return [truth](const Presentation &p, const RecordedPcm &played) {
        return Db(Peak(played.frames, p.ear == Ear::Left ? 0 : 1)) >= truth.at({p.ear, p.frequency}) - 0.01;
    };
}

void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Holds the sound under way (on the player's thread) until released.
struct HeldSound {
    std::binary_semaphore entered{0}, release{0};
    void hold(RecordingOutput &output)
    {
        output.duringPcm = [this](int) {
            entered.release();
            release.acquire();
        };
    }
    bool started() { return entered.try_acquire_for(std::chrono::seconds(10)); }
};

} // namespace

class TestHearingTestWindow : public QObject {
    Q_OBJECT
    TestServices services;
    RecordingOutput &output = services.output;

private slots:
    void init()
    {
        services.clearRecords();
        output.whole = true;
        output.finishes.clear();
        output.availableNow = true;
        output.pace = std::chrono::milliseconds(2); // a tone played again and again stays bounded
    }

    // The listener hears a tone whose peak on its ear reaches its threshold
    // there, and answers 300 ms after it starts.
    void listenerGetsItsThresholds()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.ceiling->setValue(-20);
        const std::map<std::pair<Ear, int>, int> truth{
            {{Ear::Left, 250}, -70}, {{Ear::Left, 500}, -72}, {{Ear::Left, 1000}, -75}, {{Ear::Left, 2000}, -73},
            {{Ear::Left, 3000}, -70}, {{Ear::Left, 4000}, -65}, {{Ear::Left, 6000}, -60}, {{Ear::Left, 8000}, -55},
            {{Ear::Right, 250}, -68}, {{Ear::Right, 500}, -70}, {{Ear::Right, 1000}, -74}, {{Ear::Right, 2000}, -72},
            {{Ear::Right, 3000}, -69}, {{Ear::Right, 4000}, -40}, {{Ear::Right, 6000}, -35}, {{Ear::Right, 8000}, -52}};
        QStringList progress;
        connect(&w.session(), &HearingSession::progressChanged, this, [&] { progress << w.progressLabel->text(); });
        QVERIFY(Begin(w, timing));
        const size_t sidesSounds = output.pcm.size();
        Listener listener(w, timing, output, Hears(truth));
        QVERIFY(listener.runToEnd());
        QCOMPARE(w.page(), HearingTestWindow::ResultsPage);
        double loudest = 0;
        bool otherEarSilent = true;
        for (size_t i = sidesSounds; i < output.pcm.size(); ++i) {
            const RecordedPcm &played = output.pcm[i];
            QCOMPARE(played.format, (PcmFormat{48000, 2, PcmEncoding::Float32}));
            QCOMPARE(played.left, uint16_t(65535));
            const int channel = listener.presented[i - sidesSounds].ear == Ear::Left ? 0 : 1;
            loudest = std::max({loudest, Peak(played.frames, 0), Peak(played.frames, 1)});
            otherEarSilent = otherEarSilent && Peak(played.frames, 1 - channel) == 0;
        }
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
        QVERIFY(w.savedLabel->text().startsWith("Gespeichert: "));
        std::string error;
        const auto saved = ParseResultCsv(ReadWholeFile(QDir(folder.path()).filePath(csv[0])).toStdString(), error);
        QVERIFY2(saved, error.c_str());
        QCOMPARE(saved->thresholds.size(), w.procedure()->thresholds().size());
        for (size_t i = 0; i < saved->thresholds.size(); ++i)
            QCOMPARE(saved->thresholds[i].levelDb, w.procedure()->thresholds()[i].levelDb);
        QCOMPARE(saved->ceilingDb, -20);
        QVERIFY(!QImage(QDir(folder.path()).filePath(png[0])).isNull());
        QCOMPARE(w.earlier->count(), 1); // the new result alone
    }

    // An answer counts from the tone's onset to 1.5 s after its pulses, also
    // while the tone is still being played: the window takes it at once.
    void answerCountsDuringTheTone_data()
    {
        QTest::addColumn<int>("atMs"); // from the onset; < 0 before it
        QTest::addColumn<bool>("whilePlaying");
        QTest::addColumn<bool>("counts");
        QTest::newRow("during the second pulse") << 450 << true << true;
        QTest::newRow("at the window's end") << kToneSpanMs + kAnswerAfterMs << false << true;
        QTest::newRow("before the onset") << -100 << false << false;
        QTest::newRow("after the window") << kToneSpanMs + kAnswerAfterMs + 1 << false << false;
    }
    void answerCountsDuringTheTone()
    {
        QFETCH(int, atMs);
        QFETCH(bool, whilePlaying);
        QFETCH(bool, counts);
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(Begin(w, timing));
        const Presentation first = *w.procedure()->current();
        HeldSound held;
        if (whilePlaying)
            held.hold(output);
        if (atMs < 0) {
            timing.clock = first.onsetMs + atMs;
            QTest::keyClick(&w, Qt::Key_Space);
        }
        QVERIFY(timing.step()); // the tone starts
        if (whilePlaying) {
            QVERIFY(held.started());
            timing.clock = first.onsetMs + atMs;
            QTest::keyClick(w.focusWidget(), Qt::Key_Space);
            QVERIFY(w.session().soundBusy()); // still playing: taken at once
            held.release.release();
        }
        QVERIFY(Settle(w));
        if (atMs >= 0 && !whilePlaying) {
            timing.clock = first.onsetMs + atMs;
            QTest::keyClick(w.focusWidget(), Qt::Key_Space);
        }
        while (w.procedure()->current() && w.procedure()->current()->onsetMs == first.onsetMs && timing.step())
            QVERIFY(Settle(w));
        output.duringPcm = nullptr;
        const Presentation second = *w.procedure()->current();
        // Familiarisation: heard, 20 dB down; not heard, 10 dB up.
        QCOMPARE(second.levelDb, first.levelDb + (counts ? -20 : 10));
        QCOMPARE(w.page(), HearingTestWindow::TestPage);
    }

    // Escape while a tone plays stops it at once; that presentation is
    // dropped unjudged and comes again, the same, after the pause. Closing
    // the window during a tone ends it at once.
    void escapeDropsTheToneUnderWay()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(Begin(w, timing));
        const Presentation first = *w.procedure()->current();
        HeldSound held;
        held.hold(output);
        QVERIFY(timing.step());
        QVERIFY(held.started());
        timing.clock = first.onsetMs + 300;
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.paused());
        QVERIFY(!w.procedure()->current()); // dropped, not judged
        held.release.release();
        QVERIFY(Settle(w));
        output.duringPcm = nullptr;
        const size_t played = output.pcm.size();
        while (timing.step())
            QVERIFY(Settle(w));
        QCOMPARE(output.pcm.size(), played); // nothing plays while paused
        QTest::keyClick(&w, Qt::Key_Space);    // no answer while paused
        QVERIFY(w.stateLabel->text().contains("Angehalten"));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(Settle(w));
        QCOMPARE(w.session().state(), State::Running);
        const Presentation again = *w.procedure()->current();
        QCOMPARE(again.ear, first.ear);
        QCOMPARE(again.frequency, first.frequency);
        QCOMPARE(again.levelDb, first.levelDb);
        QVERIFY(again.onsetMs > timing.clock); // a new wait before it

        // The close button while a tone plays.
        held.hold(output);
        QVERIFY(timing.step());
        QVERIFY(held.started());
        w.close();
        QCOMPARE(w.session().state(), State::Idle);
        held.release.release();
        QVERIFY(Settle(w));
        output.duringPcm = nullptr;
        const size_t afterClose = output.pcm.size();
        while (timing.step())
            QVERIFY(Settle(w));
        QCOMPARE(output.pcm.size(), afterClose);
    }

    // A sound not heard whole counts for nothing: the test stops at once and
    // says so, goes on only when the user resumes and sound is back, and
    // gives the same thresholds as a test without the outage.
    void outageCountsForNothing()
    {
        const std::map<std::pair<Ear, int>, int> truth{{{Ear::Left, 1000}, -47}, {{Ear::Right, 1000}, -47},
                                                       {{Ear::Left, 4000}, -47}, {{Ear::Right, 4000}, -47}};
        std::vector<Threshold> without;
        {
            QTemporaryDir folder;
            FakeTiming timing;
            HearingTestWindow w(output, &timing, folder.path());
            w.onlyFrequencies = {1000, 4000};
            w.seed = 7;
            QVERIFY(Begin(w, timing));
            Listener listener(w, timing, output, Hears(truth));
            QVERIFY(listener.runToEnd());
            without = w.procedure()->thresholds();
        }
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.onlyFrequencies = {1000, 4000};
        w.seed = 7;
        QVERIFY(Begin(w, timing));
        // The test's third tone is not heard whole: the server went.
        output.finishes = {true, true, false};
        Listener listener(w, timing, output, Hears(truth));
        int outages = 0;
        listener.onOutage = [&] {
            ++outages;
            const Presentation lost = listener.presented.back();
            QVERIFY(!w.procedure()->current());
            QVERIFY(w.stateLabel->text().contains("konnte nicht abgespielt werden"));
            QVERIFY(w.stateLabel->text().contains("Esc"));
            const size_t played = output.pcm.size();
            while (timing.step())
                QVERIFY(Settle(w));
            QCOMPARE(output.pcm.size(), played); // it waits, and nothing plays
            QTest::keyClick(&w, Qt::Key_Space);
            QCOMPARE(w.session().state(), State::Outage);
            output.availableNow = false; // still gone: the outage stands
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(Settle(w));
            QCOMPARE(w.session().state(), State::Outage);
            output.availableNow = true;
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(Settle(w));
            QCOMPARE(w.session().state(), State::Running);
            QCOMPARE(w.procedure()->current()->levelDb, lost.levelDb); // the lost tone comes again
            QCOMPARE(w.procedure()->current()->frequency, lost.frequency);
        };
        QVERIFY(listener.runToEnd());
        QCOMPARE(outages, 1);
        QCOMPARE(w.page(), HearingTestWindow::ResultsPage);
        const std::vector<Threshold> &with = w.procedure()->thresholds();
        QCOMPARE(with.size(), without.size());
        for (size_t i = 0; i < with.size(); ++i) {
            QCOMPARE(with[i].levelDb, without[i].levelDb);
            QCOMPARE(with[i].levelDb, std::optional<int>(-45));
        }
    }

    // The calibration tone plays again and again until it is stopped, shows
    // that it plays, and sounds at -30 dBFS on both ears, or at a lower
    // ceiling. Presses in a row never leave a sound behind; a tone that cannot
    // be played says so.
    void calibrationTone()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.calibrateButton->click();
        QVERIFY(w.calibrationLabel->text().contains("spielt"));
        QCOMPARE(w.calibrateButton->accessibleName(), QStringLiteral("Kalibrierton anhalten"));
        QTest::qWait(60);
        QVERIFY(w.session().soundBusy());
        w.calibrateButton->click();
        QVERIFY(Settle(w));
        QVERIFY2(output.pcm.size() >= 2, "played again and again");
        QVERIFY(w.calibrationLabel->text().isEmpty());
        QCOMPARE(w.calibrateButton->accessibleName(), QStringLiteral("Kalibrierton abspielen"));
        const double a = std::pow(10.0, -30 / 20.0);
        for (int channel : {0, 1})
            QVERIFY(std::fabs(Peak(output.pcm[0].frames, channel) - a) < a * 1e-3);
        // A whole number of periods: the repetitions join without a step.
        const auto *f = reinterpret_cast<const float *>(output.pcm[0].frames.constData());
        const qsizetype frames = output.pcm[0].frames.size() / 8;
        QVERIFY(frames % 48 == 0);
        QVERIFY(std::fabs(f[2 * (frames - 1)] - float(a * std::sin(-2 * M_PI / 48))) < 1e-4);

        output.pcm.clear();
        w.ceiling->setValue(-45);
        for (int i = 0; i < 10; ++i)
            w.calibrateButton->click();
        QVERIFY(!w.session().calibrating());
        QVERIFY(Settle(w));
        const size_t after = output.pcm.size();
        QTest::qWait(100);
        QCOMPARE(output.pcm.size(), after); // nothing starts later
        for (const RecordedPcm &played : output.pcm)
            QVERIFY(Peak(played.frames, 0) <= std::pow(10.0, -45 / 20.0) * (1 + 1e-6));

        output.whole = false; // no sound server
        w.calibrateButton->click();
        QVERIFY(Settle(w));
        QVERIFY(!w.session().calibrating());
        QVERIFY(w.calibrationLabel->text().contains("kann nicht abgespielt werden"));
        QCOMPARE(w.calibrateButton->accessibleName(), QStringLiteral("Kalibrierton abspielen"));
    }

    // Before the test: the tone on the left ear, silence, the tone on the
    // right, then the question; "Nein" checks again.
    void leftAndRightCheck()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        HeldSound held;
        held.hold(output);
        w.startButton->click();
        QCOMPARE(w.page(), HearingTestWindow::SidesPage);
        QCOMPARE(w.sidesLabel->text(), QStringLiteral("Sie hören den Ton jetzt links."));
        QVERIFY(!w.sidesRightButton->isEnabled());
        QVERIFY(held.started());
        QVERIFY(Peak(output.pcm.back().frames, 0) > 0);
        QCOMPARE(Peak(output.pcm.back().frames, 1), 0.0);
        QVERIFY(timing.step()); // the left tone ends, a moment of silence
        held.release.release();
        QVERIFY(Settle(w));
        QVERIFY(timing.step());
        QCOMPARE(w.sidesLabel->text(), QStringLiteral("Sie hören den Ton jetzt rechts."));
        QVERIFY(held.started()); // the right one
        QVERIFY(Peak(output.pcm.back().frames, 1) > 0);
        QCOMPARE(Peak(output.pcm.back().frames, 0), 0.0);
        QVERIFY(timing.step());
        output.duringPcm = nullptr;
        held.release.release();
        QVERIFY(Settle(w));
        QVERIFY(w.sidesRightButton->isEnabled());
        QVERIFY(!w.session().calibrating());
        w.sidesAgainButton->click();
        QCOMPARE(w.sidesLabel->text(), QStringLiteral("Sie hören den Ton jetzt links."));
        QVERIFY(!w.sidesRightButton->isEnabled());

        // No sound: said, and the check stops until tried again.
        output.whole = false;
        w.sidesAgainButton->click();
        QVERIFY(Settle(w));
        QVERIFY(w.sidesLabel->text().contains("kann nicht abgespielt werden"));
        while (timing.step())
            QVERIFY(Settle(w));
        QVERIFY(w.sidesLabel->text().contains("kann nicht abgespielt werden"));
        QVERIFY(!w.sidesRightButton->isEnabled());
        QVERIFY(w.sidesAgainButton->isEnabled());
    }

    // The results page takes no stray key as a command: Space, Enter and
    // Escape there neither start a test nor leave the results.
    void strayKeysOnTheResultsPage()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(ShortTest(w, timing, output));
        QCOMPARE(w.page(), HearingTestWindow::ResultsPage);
        QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.table));
        const size_t played = output.pcm.size();
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(w.focusWidget(), key);
        QCOMPARE(w.page(), HearingTestWindow::ResultsPage);
        QCOMPARE(output.pcm.size(), played);
        QCOMPARE(w.table->rowCount(), 1);
        QCOMPARE(w.table->item(0, 1)->text(), QStringLiteral("nicht gehört"));
        QVERIFY(w.hintsLabel->text().contains("Kopfhörer")); // nothing heard: check the equipment
    }

    // Earlier results can be looked at without a test: every one listed,
    // newest first, the one chosen shown, at most four drawn beneath; what is
    // not a readable result (a FIFO, a device, a broken file) is passed over
    // with a note, and never blocks the window.
    void earlierResults()
    {
        QTemporaryDir folder;
        for (int i = 0; i < 600; ++i) {
            Result r;
            r.when = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(3600 * i).toString(Qt::ISODate).toStdString();
            r.thresholds = {{Ear::Left, 1000, -70 + i % 20, false}, {Ear::Right, 1000, -60, false}};
            WriteFile(QDir(folder.path()).filePath(QString::fromStdString(ResultFileName(r.when, "csv"))),
                      QByteArray::fromStdString(ResultCsv(r)));
        }
        WriteFile(QDir(folder.path()).filePath("hoertest-kaputt.csv"), "kaputt");
        QVERIFY(::mkfifo(QDir(folder.path()).filePath("hoertest-fifo.csv").toLocal8Bit().constData(), 0600) == 0);
        QVERIFY(QFile::link("/dev/zero", QDir(folder.path()).filePath("hoertest-zero.csv")));
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.earlierButton->click();
        QCOMPARE(w.page(), HearingTestWindow::ResultsPage);
        QCOMPARE(w.earlier->count(), 600);
        QVERIFY(w.hintsLabel->text().contains("3 Datei(en) im Ergebnisordner übergangen"));
        QCOMPARE(w.titleLabel->text(), QStringLiteral("Hörtest vom 25.01.2025, 23:00")); // the newest
        w.earlier->setCurrentRow(599);
        QCOMPARE(w.titleLabel->text(), QStringLiteral("Hörtest vom 01.01.2025, 00:00"));
        QCOMPARE(w.table->item(0, 1)->text(), QStringLiteral("-70 dBFS"));
        for (int i = 0; i < w.earlier->count(); ++i)
            w.earlier->item(i)->setCheckState(Qt::Checked);
        QCOMPARE(w.audiogram->comparedCount(), size_t(4));
        QCOMPARE(output.pcm.size(), size_t(0));
    }

    // A new result is saved first and never over an earlier one: one of the
    // same second gets a name of its own. A full folder is reported as a
    // failure and leaves no broken file.
    void savingNeverReplacesAndReportsFailures()
    {
        QTemporaryDir folder;
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        for (int s = 0; s < 10; ++s) {
            const QString name = QDir(folder.path()).filePath(QString::fromStdString(ResultFileName(
                now.addSecs(s).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString(), "csv")));
            WriteFile(name, "quenlo-hoertest,1\nfrüher\n");
            taken << name;
        }
        FakeTiming timing;
        {
            HearingTestWindow w(output, &timing, folder.path());
            QVERIFY(ShortTest(w, timing, output));
            QVERIFY(w.savedLabel->text().startsWith("Gespeichert: "));
            QVERIFY(w.savedLabel->text().contains("-2.csv"));
        }
        for (const QString &name : taken)
            QCOMPARE(ReadWholeFile(name), QByteArray("quenlo-hoertest,1\nfrüher\n"));
        QCOMPARE(QDir(folder.path()).entryList({"hoertest-*-2.csv"}).size(), 1);
        QCOMPARE(QDir(folder.path()).entryList({"hoertest-*-2.png"}).size(), 1);

        // Room for the table, not for the picture.
        QTemporaryDir full;
        {
            FileSizeLimit limit(4096);
            HearingTestWindow w(output, &timing, full.path());
            QVERIFY(ShortTest(w, timing, output));
            QVERIFY2(w.savedLabel->text().contains("Das Audiogramm konnte nicht gespeichert werden"),
                     qPrintable(w.savedLabel->text()));
            QCOMPARE(w.table->rowCount(), 1); // shown all the same
        }
        QCOMPARE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden).filter(".png").size(), 0);
        QCOMPARE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        UnwritableFolder nowhere;
        HearingTestWindow w(output, &timing, nowhere.path());
        QVERIFY(ShortTest(w, timing, output));
        QVERIFY(w.savedLabel->text().startsWith("Das Ergebnis konnte nicht gespeichert werden"));
        QCOMPARE(w.page(), HearingTestWindow::ResultsPage);
    }

    // The extended frequencies, when chosen: twelve, from 125 Hz, and the
    // duration said follows them.
    void extendedFrequencies()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        const QString usual = w.durationLabel->text();
        w.extended->setChecked(true);
        QCOMPARE(w.durationLabel->text(), DurationText(12));
        QVERIFY(w.durationLabel->text() != usual);
        QVERIFY(Begin(w, timing));
        QCOMPARE(w.progressLabel->text(), QStringLiteral("Frequenz 1 von 12, linkes Ohr"));
        QCOMPARE(w.procedure()->current()->frequency, 125);
    }

    // At a large font the results page fits 1366 × 768: nothing squeezed, no
    // threshold cut off in the table.
    void largeFontFits()
    {
        const QFont normal = QApplication::font();
        QFont large = normal;
        large.setPointSizeF(normal.pointSizeF() * 1.5); // as QT_FONT_DPI=144
        QApplication::setFont(large);
        const auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
        QTemporaryDir folder;
        Result r;
        r.when = "2026-12-16T17:05:00";
        for (Ear ear : {Ear::Left, Ear::Right})
            for (int f : TestFrequencies(true))
                r.thresholds.push_back(f % 2 ? Threshold{ear, f, std::nullopt, false, false}
                                             : Threshold{ear, f, -105, false, true});
        r.left.falseAlarms = 3;
        r.left.catchTrials = 12;
        WriteFile(QDir(folder.path()).filePath("hoertest-2026-12-16-170500.csv"), QByteArray::fromStdString(ResultCsv(r)));
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.earlierButton->click();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        QVERIFY2(w.height() <= 768 && w.width() <= 1366, qPrintable(QStringLiteral("%1×%2").arg(w.width()).arg(w.height())));
        // Room for a panel and a title bar: the window may be this small.
        QVERIFY2(w.minimumSizeHint().height() <= 700, qPrintable(QString::number(w.minimumSizeHint().height())));
        const QFontMetrics metrics(w.table->font());
        for (int row = 0; row < w.table->rowCount(); ++row)
            for (int column = 0; column < 3; ++column)
                QVERIFY2(w.table->columnWidth(column) >= metrics.horizontalAdvance(w.table->item(row, column)->text()),
                         qPrintable(w.table->item(row, column)->text()));
        int columns = 0;
        for (int column = 0; column < 3; ++column)
            columns += w.table->columnWidth(column);
        QVERIFY(w.table->viewport()->width() >= columns);
        // Nothing on the page overlaps anything else or runs off the window,
        // and every text has the height its lines need.
        QWidget *page = w.table->parentWidget();
        std::vector<QWidget *> parts;
        for (QWidget *part : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (part->isVisible())
                parts.push_back(part);
        QVERIFY(parts.size() >= 8);
        for (QWidget *part : parts) {
            QVERIFY2(page->rect().contains(part->geometry()), part->metaObject()->className());
            if (auto *label = qobject_cast<QLabel *>(part); label && label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            for (QWidget *other : parts)
                QVERIFY2(other == part || !part->geometry().intersects(other->geometry()),
                         qPrintable(QStringLiteral("%1 / %2").arg(part->metaObject()->className(), other->metaObject()->className())));
        }
        QVERIFY(w.audiogram->height() >= w.audiogram->minimumHeight());
    }

    // Enter on a focused button clicks it, as in the program's other windows.
    void enterClicksTheFocusedButton()
    {
        QTemporaryDir folder;
        FakeTiming timing;
        HearingTestWindow w(output, &timing, folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.calibrateButton->setFocus();
        QTest::keyClick(w.calibrateButton, Qt::Key_Return);
        QVERIFY(w.session().calibrating());
        QTest::keyClick(w.calibrateButton, Qt::Key_Return);
        QVERIFY(!w.session().calibrating());
        w.startButton->setFocus();
        QTest::keyClick(w.startButton, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.page(), HearingTestWindow::SidesPage);
    }

    // Every control has a name a screen reader says.
    void namesForScreenReaders()
    {
        FakeTiming timing;
        HearingTestWindow w(output, &timing);
        for (QWidget *c : std::initializer_list<QWidget *>{w.calibrateButton, w.startButton, w.earlierButton, w.heardButton,
                                                            w.pauseButton, w.sidesRightButton, w.sidesAgainButton,
                                                            w.againButton, w.backButton, w.ceiling, w.extended, w.table,
                                                            w.earlier, w.audiogram})
            QVERIFY2(!c->accessibleName().isEmpty(), c->metaObject()->className());
        QCOMPARE(w.ceiling->maximum(), 0); // the ceiling can be lowered, never raised above 0 dBFS
    }
};

QTEST_MAIN(TestHearingTestWindow)
#include "tst_hearingtestwindow.moc"
