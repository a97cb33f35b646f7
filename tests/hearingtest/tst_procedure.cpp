// The hearing test's procedure with simulated listeners on a simulated
// clock: thresholds within ±5 dB, unreliable listeners flagged, nothing above
// the ceiling on any path; the stimulus as played.

#include "hearingtest/procedure.h"
#include "hearingtest/stimulus.h"

#include <QTest>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <random>

using namespace hearing;

namespace {

// A listener: when it answers to a presentation (clock times), if at all.
using Listener = std::function<std::vector<int64_t>(const Presentation &)>;

struct Run {
    std::vector<Threshold> thresholds;
    EarReliability left, right;
    int presentations = 0;
    int highest = -1000; // the loudest level presented
    int64_t endMs = 0;
    int apart = 0;
};

Run RunTest(const Settings &settings, const Listener &listener)
{
    Procedure procedure(settings);
    Run run;
    int64_t now = 0;
    while (auto p = procedure.next(now)) {
        ++run.presentations;
        run.highest = std::max(run.highest, p->levelDb);
        // The window ends a presentation at its first answer inside the
        // window, or when the window closes.
        now = p->closesMs;
        for (int64_t at : listener(*p)) {
            procedure.answer(at);
            if (at >= p->onsetMs && at <= p->closesMs) {
                now = std::min(now, at);
                break;
            }
        }
        procedure.close();
        if (run.presentations > 5000)
            break; // a procedure that never ends fails below
    }
    run.thresholds = procedure.thresholds();
    run.left = procedure.reliability(Ear::Left);
    run.right = procedure.reliability(Ear::Right);
    run.endMs = now;
    run.apart = procedure.frequenciesApart();
    return run;
}

// Hears every tone at or above its threshold for the ear and frequency and
// answers `reactionMs` after the first pulse starts.
Listener HearsFrom(std::function<int(Ear, int)> threshold, int reactionMs = 350)
{
    return [=](const Presentation &p) -> std::vector<int64_t> {
        if (p.silent || p.levelDb < threshold(p.ear, p.frequency))
            return {};
        return {p.onsetMs + reactionMs};
    };
}

} // namespace

class TestProcedure : public QObject {
    Q_OBJECT

private slots:
    // Tables of true thresholds anywhere from -105 to -12 dBFS: each found
    // within ±5 dB, both ears.
    void findsEveryThreshold_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("extended");
        for (int seed : {1, 2, 3, 4, 5})
            QTest::addRow("seed %d", seed) << seed << false;
        QTest::newRow("extended frequencies") << 6 << true;
    }
    void findsEveryThreshold()
    {
        QFETCH(int, seed);
        QFETCH(bool, extended);
        std::mt19937 random{unsigned(seed)};
        std::map<std::pair<int, int>, int> truth;
        for (int ear = 0; ear < 2; ++ear)
            for (int f : TestFrequencies(extended))
                truth[{ear, f}] = std::uniform_int_distribution<int>(-105, -12)(random);
        Settings settings;
        settings.frequencies = TestFrequencies(extended);
        settings.seed = uint64_t(seed);
        const Run run = RunTest(settings, HearsFrom([&](Ear e, int f) { return truth[{int(e), f}]; }));
        QCOMPARE(int(run.thresholds.size()), 2 * int(settings.frequencies.size()));
        for (const auto &t : run.thresholds) {
            const int expected = truth[{int(t.ear), t.frequency}];
            QVERIFY2(t.levelDb && std::abs(*t.levelDb - expected) <= 5,
                     qPrintable(QStringLiteral("%1 Hz: %2, true %3").arg(t.frequency).arg(t.levelDb.value_or(999)).arg(expected)));
        }
        QVERIFY(run.left.reliable() && run.right.reliable());
        QVERIFY(run.left.catchTrials > 0 && run.right.catchTrials > 0);
        QVERIFY(run.highest <= kDefaultCeilingDb);
    }

    // Audiograms as people have them (the thresholds of neighbouring
    // frequencies close together), answered after half a second: both ears at
    // eight frequencies in 5 to 8 minutes.
    void takesFiveToEightMinutes_data()
    {
        QTest::addColumn<QList<int>>("left");
        QTest::addColumn<QList<int>>("right");
        QTest::newRow("normal hearing") << QList<int>{-78, -80, -82, -80, -79, -77, -74, -72}
                                        << QList<int>{-80, -81, -83, -82, -78, -76, -75, -70};
        QTest::newRow("high-frequency loss") << QList<int>{-75, -76, -74, -68, -60, -52, -45, -40}
                                             << QList<int>{-77, -75, -73, -70, -62, -50, -47, -38};
        QTest::newRow("quiet equipment") << QList<int>{-55, -57, -60, -61, -58, -56, -52, -50}
                                         << QList<int>{-56, -58, -61, -60, -59, -55, -53, -49};
    }
    void takesFiveToEightMinutes()
    {
        QFETCH(QList<int>, left);
        QFETCH(QList<int>, right);
        const std::vector<int> frequencies = TestFrequencies(false);
        Settings settings;
        const Run run = RunTest(settings, HearsFrom(
                                              [&](Ear e, int f) {
                                                  const int i = int(std::find(frequencies.begin(), frequencies.end(), f) - frequencies.begin());
                                                  return (e == Ear::Left ? left : right)[i];
                                              },
                                              500));
        for (const auto &t : run.thresholds) {
            const int i = int(std::find(frequencies.begin(), frequencies.end(), t.frequency) - frequencies.begin());
            QVERIFY(t.levelDb && std::abs(*t.levelDb - (t.ear == Ear::Left ? left : right)[i]) <= 5);
        }
        qInfo("%d presentations, %.1f min", run.presentations, double(run.endMs) / 60000);
        QVERIFY2(run.endMs >= 5 * 60000 && run.endMs <= 8 * 60000, qPrintable(QString::number(run.endMs / 60000.0)));
    }

    // Listeners that always answer, never answer, answer too late, or press
    // at random.
    void listenersWhoAreNotHearing()
    {
        Settings settings;
        // Always: every tone "heard" down to the floor, and the catch trials
        // give them away.
        Run run = RunTest(settings, [](const Presentation &p) { return std::vector<int64_t>{p.onsetMs + 300}; });
        for (const auto &t : run.thresholds)
            QVERIFY(t.belowFloor && t.levelDb == kFloorDb);
        QVERIFY(!run.left.reliable() && !run.right.reliable());

        // Never: nothing heard up to the ceiling, reliable, and soon over.
        run = RunTest(settings, [](const Presentation &) { return std::vector<int64_t>{}; });
        for (const auto &t : run.thresholds)
            QVERIFY(!t.levelDb);
        QVERIFY(run.left.reliable() && run.right.reliable());
        QVERIFY(run.highest <= kDefaultCeilingDb);

        // Too late: answers 2 s after the last pulse count for nothing.
        const Run late = RunTest(settings, HearsFrom([](Ear, int) { return -60; }, kToneSpanMs + 2000));
        for (const auto &t : late.thresholds)
            QVERIFY(!t.levelDb);

        // Just in time: 1.5 s after the last pulse still counts.
        const Run inTime = RunTest(settings, HearsFrom([](Ear, int) { return -60; }, kToneSpanMs + kAnswerAfterMs));
        for (const auto &t : inTime.thresholds)
            QCOMPARE(t.levelDb.value_or(999), -60);

        // At random, about every 3 s whatever plays: unreliable.
        std::mt19937_64 random(7);
        run = RunTest(settings, [&](const Presentation &p) {
            std::vector<int64_t> at;
            for (int64_t t = p.onsetMs - 3000; t < p.closesMs; t += std::uniform_int_distribution<int>(500, 5500)(random))
                at.push_back(t);
            return at;
        });
        QVERIFY(!run.left.reliable() || !run.right.reliable());
    }

    // No path plays above the ceiling: the user's lower ceilings, a ceiling
    // above 0 dBFS taken as 0, listeners who never answer (the loudest path).
    void neverAboveTheCeiling_data()
    {
        QTest::addColumn<int>("ceiling");
        QTest::addColumn<int>("effective");
        QTest::newRow("-10 (default)") << -10 << -10;
        QTest::newRow("-30") << -30 << -30;
        QTest::newRow("-50, below the start") << -50 << -50;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("+6 is taken as 0") << 6 << 0;
    }
    void neverAboveTheCeiling()
    {
        QFETCH(int, ceiling);
        QFETCH(int, effective);
        Settings settings;
        settings.ceilingDb = ceiling;
        QCOMPARE(Procedure(settings).ceilingDb(), effective);
        for (int truth : {-200, -45, effective, effective + 1, 100}) {
            const Run run = RunTest(settings, HearsFrom([=](Ear, int) { return truth; }));
            QVERIFY2(run.highest <= effective, qPrintable(QString::number(run.highest)));
            QCOMPARE(int(run.thresholds.size()), 16);
        }
    }

    // The ears apart by more than 15 dB at two frequencies are counted.
    void earsApart()
    {
        Settings settings;
        const Run run = RunTest(settings, HearsFrom([](Ear e, int f) {
            return e == Ear::Right && (f == 4000 || f == 6000) ? -30 : -60;
        }));
        QCOMPARE(run.apart, 2);
    }

    // Progress names the frequency and the ear: left first, then right; a
    // pause drops the presentation, which comes again at its level.
    void progressAndPause()
    {
        Settings settings;
        Procedure p(settings);
        Progress progress = p.progress();
        QCOMPARE(progress.frequencyIndex, 1);
        QCOMPARE(progress.frequencyCount, 8);
        QCOMPARE(progress.ear, Ear::Left);
        const auto first = p.next(0);
        QVERIFY(first);
        QVERIFY(first->onsetMs >= kShortestWaitMs && first->onsetMs <= kLongestWaitMs);
        QCOMPARE(first->closesMs - first->onsetMs, int64_t(kToneSpanMs + kAnswerAfterMs));
        QCOMPARE(first->levelDb, kStartDb);
        p.answer(first->onsetMs + 100);
        p.cancel();
        const auto again = p.next(10000);
        QCOMPARE(again->levelDb, kStartDb);
        QCOMPARE(again->frequency, 250);
        // Through the left ear's eight frequencies to the right ear's first.
        int64_t now = 20000;
        while (p.progress().ear == Ear::Left) {
            const auto q = p.next(now);
            p.close(); // never heard
            now = q->closesMs;
        }
        QCOMPARE(p.progress().frequencyIndex, 1);
        QCOMPARE(int(p.thresholds().size()), 8);
    }

    // What a presentation plays: three pulses at 0, 400 and 800 ms on the
    // tested ear only, the level's peak, ramps from and back to silence,
    // silence between; a catch trial silent; nothing above the ceiling.
    void stimulus()
    {
        Presentation p;
        p.ear = Ear::Right;
        p.frequency = 1000;
        p.levelDb = -40;
        const std::vector<float> frames = StimulusFrames(p, -10);
        QCOMPARE(int(frames.size()), 2 * 48000);
        const double a = std::pow(10.0, -40 / 20.0);
        double peak = 0;
        for (int i = 0; i < 48000; ++i) {
            QCOMPARE(frames[size_t(2 * i)], 0.0f); // the left ear hears nothing
            const float v = frames[size_t(2 * i + 1)];
            const int ms = i / 48;
            const bool inPulse = ms % 400 < 200;
            if (!inPulse)
                QCOMPARE(v, 0.0f);
            QVERIFY(std::fabs(v) <= a * (1 + 1e-7));
            peak = std::max(peak, double(std::fabs(v)));
            // Within the ramps the tone stays under its envelope sin²(π·t/40 ms).
            const int into = i % 19200;
            if (inPulse && (into < 960 || into >= 9600 - 960)) {
                const int m = into < 960 ? into : 9599 - into;
                const double envelope = std::pow(std::sin(M_PI * m / (2 * 960.0)), 2);
                QVERIFY(std::fabs(v) <= a * envelope + 1e-9);
            }
        }
        QVERIFY(peak > a * 0.999);
        QCOMPARE(frames[size_t(2 * 19200 + 1)], 0.0f); // each pulse starts at zero
        p.ear = Ear::Left;
        QVERIFY(StimulusFrames(p, -10)[0] == 0.0f);
        p.silent = true;
        for (float v : StimulusFrames(p, -10))
            QCOMPARE(v, 0.0f);
        p.silent = false;
        p.levelDb = -5;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, StimulusFrames(p, -10));
    }
};

QTEST_APPLESS_MAIN(TestProcedure)
#include "tst_procedure.moc"
