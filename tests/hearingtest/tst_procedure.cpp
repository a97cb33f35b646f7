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

// A listener as people are: the chance to answer grows with the level along
// a logistic curve around its 50% point (`slope` its growth there, in per
// cent per dB), with lapses (a tone well heard, no answer) and false alarms
// (an answer to nothing, silence too), each answer late by 0.3 to 1.5 s.
struct Psychometric {
    double slopePerDb = 0.1;
    double lapse = 0.01;
    double falseAlarm = 0.01;
    std::map<std::pair<int, int>, double> fiftyPercent; // (ear, frequency) → dBFS
    double chance(const Presentation &p) const
    {
        if (p.silent)
            return falseAlarm;
        const double x = p.levelDb - fiftyPercent.at({int(p.ear), p.frequency});
        return falseAlarm + (1 - falseAlarm - lapse) / (1 + std::exp(-4 * slopePerDb * x));
    }
};

Listener Answers(const Psychometric &who, std::mt19937_64 &random)
{
    return [&who, &random](const Presentation &p) -> std::vector<int64_t> {
        if (std::uniform_real_distribution<double>(0, 1)(random) >= who.chance(p))
            return {};
        return {p.onsetMs + std::uniform_int_distribution<int64_t>(300, 1500)(random)};
    };
}

// An audiogram as people have one: a level for the listener, neighbouring
// frequencies within a few dB of each other, the ears close.
std::map<std::pair<int, int>, double> Audiogram(std::mt19937_64 &random)
{
    std::map<std::pair<int, int>, double> at;
    const double base = std::uniform_real_distribution<double>(-80, -40)(random);
    for (int ear = 0; ear < 2; ++ear) {
        double level = base + std::uniform_real_distribution<double>(-3, 3)(random);
        for (int f : TestFrequencies(false)) {
            level += std::uniform_real_distribution<double>(-4, 4)(random);
            at[{ear, f}] = level;
        }
    }
    return at;
}

// What the rule achieves for listeners of this slope, with either amount of
// lapses and false alarms (measured: see listenersAsPeopleAre), a little
// below the figures so that a change of the procedure that makes them
// worse is seen.
struct Expected {
    double within5, meanLow, meanHigh, agree10;
};
Expected Bounds(double slope)
{
    if (slope < 0.07)
        return {0.56, 0.5, 2.5, 0.68};
    if (slope < 0.15)
        return {0.73, 1.5, 3.0, 0.90};
    return {0.84, 2.0, 3.0, 0.96};
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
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

    // Listeners as people are, 1000 tests of each kind and a second test of
    // each listener: how often the threshold found lies within ±5 dB of the
    // listener's 50% point, the mean difference, how often two tests of one
    // listener agree within 10 dB, and how long a test of both ears at eight
    // frequencies takes. The rule reports 5 dB steps and takes the lowest
    // step at which at least half the ascending tones were heard: for a
    // listener without noise the 50% point lies in the step below the level
    // found, on average 2.5 dB below it.
    void listenersAsPeopleAre_data()
    {
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("noise"); // lapses and false alarms
        QTest::addColumn<double>("within5");
        QTest::addColumn<double>("meanLow");
        QTest::addColumn<double>("meanHigh");
        QTest::addColumn<double>("agree10");
        for (double slope : {0.05, 0.10, 0.20})
            for (double noise : {0.01, 0.05})
                QTest::addRow("%.0f %%/dB, lapses and false alarms %.0f %%", slope * 100, noise * 100)
                    << slope << noise << Bounds(slope).within5 << Bounds(slope).meanLow << Bounds(slope).meanHigh
                    << Bounds(slope).agree10;
    }
    void listenersAsPeopleAre()
    {
        QFETCH(double, slope);
        QFETCH(double, noise);
        QFETCH(double, within5);
        QFETCH(double, meanLow);
        QFETCH(double, meanHigh);
        QFETCH(double, agree10);
        constexpr int kTests = 1000;
        std::mt19937_64 random(uint64_t(slope * 1000 + noise * 100));
        int found = 0, close = 0, pairs = 0, agree = 0, uncertain = 0;
        double sum = 0;
        std::vector<double> minutes;
        for (int test = 0; test < kTests; ++test) {
            Psychometric who{slope, noise, noise, Audiogram(random)};
            Settings settings;
            settings.seed = random();
            const Run first = RunTest(settings, Answers(who, random));
            settings.seed = random();
            const Run second = RunTest(settings, Answers(who, random));
            minutes.push_back(double(first.endMs) / 60000);
            for (size_t k = 0; k < first.thresholds.size(); ++k) {
                const Threshold &t = first.thresholds[k], &u = second.thresholds[k];
                uncertain += t.uncertain;
                ++pairs;
                agree += t.levelDb && u.levelDb && std::abs(*t.levelDb - *u.levelDb) <= 10;
                if (!t.levelDb)
                    continue;
                const double error = *t.levelDb - who.fiftyPercent.at({int(t.ear), t.frequency});
                ++found;
                close += std::fabs(error) <= 5;
                sum += error;
            }
        }
        const double w5 = double(close) / double(pairs), mean = sum / found, a10 = double(agree) / double(pairs);
        qInfo("within ±5 dB %.1f %%, mean %+.2f dB, retest within 10 dB %.1f %%, uncertain %.2f %%, "
              "minutes median %.1f, 95th percentile %.1f",
              100 * w5, mean, 100 * a10, 100.0 * uncertain / pairs, Percentile(minutes, 0.5), Percentile(minutes, 0.95));
        QVERIFY2(w5 >= within5, qPrintable(QString::number(w5)));
        QVERIFY2(mean >= meanLow && mean <= meanHigh, qPrintable(QString::number(mean)));
        QVERIFY2(a10 >= agree10, qPrintable(QString::number(a10)));
        // The duration the window announces for eight frequencies: 11 to 16 minutes, 18 at the most.
        QVERIFY2(Percentile(minutes, 0.95) <= 18.5, qPrintable(QString::number(Percentile(minutes, 0.95))));
    }

    // The rule on its own: a listener who hears everything from -55 dBFS on
    // and nothing from -65 down, and answers at -60 (and, going up, at -55)
    // as the row says, one letter per ascending presentation there (H heard,
    // N not); coming down, -60 is heard. From -40: -40, -60 heard, -80 not:
    // the familiarisation is over, and -75, -70, -65 lead up to -60.
    void thresholdRule_data()
    {
        QTest::addColumn<QString>("at60");
        QTest::addColumn<QString>("at55");
        QTest::addColumn<int>("threshold");
        QTest::newRow("two of two") << "HH" << "HH" << -60;
        QTest::newRow("two of three, the miss between") << "HNH" << "HH" << -60;
        QTest::newRow("two of three, the miss first") << "NHH" << "HH" << -60;
        QTest::newRow("one of three: the level above, two of two") << "HNN" << "HH" << -55;
        QTest::newRow("none: the level above") << "NN" << "HH" << -55;
        QTest::newRow("two of four") << "NHNH" << "NH" << -60;
    }
    void thresholdRule()
    {
        QFETCH(QString, at60);
        QFETCH(QString, at55);
        QFETCH(int, threshold);
        int previousLevel = 0;
        bool previousHeard = true;
        std::map<int, int> ascents;
        Settings settings;
        settings.frequencies = {1000};
        Procedure procedure(settings);
        int64_t now = 0;
        while (auto p = procedure.next(now)) {
            if (procedure.progress().ear == Ear::Right)
                break;
            bool heard = false;
            if (!p->silent) {
                const bool ascending = !previousHeard && p->levelDb == previousLevel + 5;
                const QString &script = p->levelDb == -60 ? at60 : at55;
                if ((p->levelDb == -60 || p->levelDb == -55) && ascending) {
                    const int k = ascents[p->levelDb]++;
                    QVERIFY2(k < script.size(), qPrintable(QString("more ascents at %1 than the row says").arg(p->levelDb)));
                    heard = script[k] == 'H';
                } else {
                    heard = p->levelDb >= -60;
                }
                previousLevel = p->levelDb;
                previousHeard = heard;
            }
            if (heard)
                procedure.answer(p->onsetMs + 400);
            procedure.close();
            now = p->closesMs;
        }
        QCOMPARE(int(procedure.thresholds().size()), 1);
        QCOMPARE(procedure.thresholds()[0].levelDb.value_or(999), threshold);
        QVERIFY(!procedure.thresholds()[0].uncertain);
    }

    // The steps: from -40, heard means 20 dB down until the first tone is
    // missed, missed 10 dB up until the first is heard; then 10 down, 5 up.
    // The next frequency starts 15 dB above the threshold just found (never
    // louder than -40), the right ear at -40 again.
    void stepsAndStarts()
    {
        Settings settings;
        settings.frequencies = {1000, 2000};
        Procedure procedure(settings);
        std::vector<int> levels;
        std::vector<int> starts;
        int lastFrequency = 0;
        Ear lastEar = Ear::Left;
        int64_t now = 0;
        // Hears from -72 at 1000 Hz, from -30 at 2000 Hz.
        while (auto p = procedure.next(now)) {
            if (p->frequency != lastFrequency || p->ear != lastEar)
                starts.push_back(p->levelDb);
            lastFrequency = p->frequency;
            lastEar = p->ear;
            if (!p->silent) {
                if (p->ear == Ear::Left && p->frequency == 1000)
                    levels.push_back(p->levelDb);
                if (p->levelDb >= (p->frequency == 1000 ? -72 : -30))
                    procedure.answer(p->onsetMs + 400);
            }
            procedure.close();
            now = p->closesMs;
        }
        QCOMPARE(levels, (std::vector<int>{-40, -60, -80, -75, -70, -80, -75, -70}));
        QCOMPARE(starts, (std::vector<int>{-40, -55, -40, -55}));
        // Not heard at -40: 10 dB up until heard, then 10 down and 5 up.
        Procedure up(settings);
        levels.clear();
        now = 0;
        while (auto p = up.next(now)) {
            if (p->frequency != 1000)
                break;
            if (!p->silent) {
                levels.push_back(p->levelDb);
                if (p->levelDb >= -22)
                    up.answer(p->onsetMs + 400);
            }
            up.close();
            now = p->closesMs;
        }
        QCOMPARE(levels, (std::vector<int>{-40, -30, -20, -30, -25, -20, -30, -25, -20}));
        QCOMPARE(up.thresholds()[0].levelDb.value_or(999), -20);
    }

    // At the ceiling one miss does not end a track, two do; at the floor
    // one answer does not, two do.
    void ceilingAndFloor()
    {
        Settings settings;
        settings.frequencies = {1000};
        settings.ceilingDb = -30;
        // Misses everything below -30 dBFS and, at the ceiling, the first time only.
        int atCeiling = 0;
        Run run = RunTest(settings, [&](const Presentation &p) -> std::vector<int64_t> {
            if (p.silent || p.ear != Ear::Left || p.levelDb < -30 || atCeiling++ == 0)
                return {};
            return {p.onsetMs + 400};
        });
        QCOMPARE(run.thresholds[0].levelDb.value_or(999), -30);
        QVERIFY(!run.thresholds[0].uncertain);
        run = RunTest(settings, [](const Presentation &) { return std::vector<int64_t>{}; });
        QVERIFY(!run.thresholds[0].levelDb); // missed twice at the ceiling

        settings.ceilingDb = kDefaultCeilingDb;
        // Hears everything, but at the floor the first time only.
        int atFloor = 0;
        run = RunTest(settings, [&](const Presentation &p) -> std::vector<int64_t> {
            if (p.silent || (p.levelDb == kFloorDb && atFloor++ > 0))
                return {};
            return {p.onsetMs + 400};
        });
        QVERIFY(!run.thresholds[0].belowFloor);
        QCOMPARE(run.thresholds[0].levelDb.value_or(999), kFloorDb + 5);
        run = RunTest(settings, [](const Presentation &p) {
            return p.silent ? std::vector<int64_t>{} : std::vector<int64_t>{p.onsetMs + 400};
        });
        QVERIFY(run.thresholds[0].belowFloor);
        QCOMPARE(run.thresholds[0].levelDb.value_or(999), kFloorDb);
    }

    // An answer counts from the first pulse's start to 1.5 s after the last
    // pulse's end; one before the tone (a press in the wait) counts nothing.
    void answerWindow_data()
    {
        QTest::addColumn<int>("fromOnset");
        QTest::addColumn<bool>("counts");
        QTest::newRow("1 ms before the tone") << -1 << false;
        QTest::newRow("at the first pulse") << 0 << true;
        QTest::newRow("during the pulses") << 450 << true;
        QTest::newRow("1.5 s after the last pulse") << kToneSpanMs + kAnswerAfterMs << true;
        QTest::newRow("1 ms later") << kToneSpanMs + kAnswerAfterMs + 1 << false;
    }
    void answerWindow()
    {
        QFETCH(int, fromOnset);
        QFETCH(bool, counts);
        Settings settings;
        Procedure procedure(settings);
        const auto p = procedure.next(0);
        QVERIFY(p && !p->silent);
        procedure.answer(p->onsetMs + fromOnset);
        procedure.close();
        // Heard at the start: 20 dB down; not heard: 10 dB up.
        QCOMPARE(procedure.next(p->closesMs)->levelDb, counts ? kStartDb - 20 : kStartDb + 10);
    }

    // Pause drops the presentation under way unjudged, whatever was
    // answered: it comes again at the same level, and the track goes on
    // as if it had never been played.
    void pauseDropsThePresentation()
    {
        Settings settings;
        Procedure p(settings), q(settings);
        const auto first = p.next(0);
        p.answer(first->onsetMs + 100);
        p.cancel();
        QVERIFY(!p.current());
        const auto again = p.next(first->closesMs);
        QCOMPARE(again->levelDb, first->levelDb);
        QCOMPARE(again->frequency, first->frequency);
        // The same answers from here on give the same track as an unpaused test.
        const auto unpaused = q.next(0);
        for (Procedure *x : {&p, &q}) {
            x->close(); // not heard
            QCOMPARE(x->next(10000)->levelDb, kStartDb + 10);
        }
        QCOMPARE(unpaused->levelDb, again->levelDb);
    }

    // False alarms: up to two in an ear keep it reliable, three do not.
    void reliabilityBoundary_data()
    {
        QTest::addColumn<int>("falseAlarms");
        QTest::addColumn<bool>("reliable");
        QTest::newRow("two") << 2 << true;
        QTest::newRow("three") << 3 << false;
    }
    void reliabilityBoundary()
    {
        QFETCH(int, falseAlarms);
        QFETCH(bool, reliable);
        Settings settings;
        int answered = 0;
        const Run run = RunTest(settings, [&](const Presentation &p) -> std::vector<int64_t> {
            if (p.silent)
                return p.ear == Ear::Left && answered++ < falseAlarms ? std::vector<int64_t>{p.onsetMs + 300}
                                                                      : std::vector<int64_t>{};
            return p.levelDb >= -60 ? std::vector<int64_t>{p.onsetMs + 300} : std::vector<int64_t>{};
        });
        QVERIFY(run.left.catchTrials >= falseAlarms);
        QCOMPARE(run.left.falseAlarms, falseAlarms);
        QCOMPARE(run.left.reliable(), reliable);
        QVERIFY(run.right.reliable());
    }

    // One presentation in ten is a catch trial, never two close together.
    void catchTrialsOneInTen()
    {
        int presentations = 0, silent = 0, sinceLast = 100, closest = 100;
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            Settings settings;
            settings.seed = seed;
            RunTest(settings, [&](const Presentation &p) -> std::vector<int64_t> {
                ++presentations;
                if (p.silent) {
                    ++silent;
                    closest = std::min(closest, sinceLast);
                    sinceLast = 0;
                } else {
                    ++sinceLast;
                }
                return p.levelDb >= -60 && !p.silent ? std::vector<int64_t>{p.onsetMs + 300} : std::vector<int64_t>{};
            });
        }
        const double share = double(silent) / presentations;
        QVERIFY2(share > 0.09 && share < 0.11, qPrintable(QString::number(share)));
        QVERIFY2(closest >= 6, qPrintable(QString::number(closest)));
    }

    // Listeners far from any rule: every second tone answered, or three of
    // five missed and two answered, whatever plays. Each track ends after at
    // most kLongestTrack presentations, an unsettled one as uncertain at a
    // level heard on two ascending presentations or none; the whole test
    // stays near the duration the window announces (before: 16 and 27 min).
    void erraticListenersEndInTime_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("every second tone") << "01";
        QTest::newRow("00011") << "00011";
    }
    void erraticListenersEndInTime()
    {
        QFETCH(QString, pattern);
        Settings settings;
        int k = 0;
        std::map<std::pair<int, int>, std::map<int, int>> heardAscending; // (ear, frequency) → level → answers
        std::map<std::pair<int, int>, std::pair<int, bool>> previous;
        const Run run = RunTest(settings, [&](const Presentation &p) -> std::vector<int64_t> {
            const bool heard = pattern[k++ % pattern.size()] == '1';
            if (!p.silent) {
                auto &[level, wasHeard] = previous[{int(p.ear), p.frequency}];
                if (heard && !wasHeard && p.levelDb == level + 5)
                    ++heardAscending[{int(p.ear), p.frequency}][p.levelDb];
                previous[{int(p.ear), p.frequency}] = {p.levelDb, heard};
            }
            return heard ? std::vector<int64_t>{p.onsetMs + 500} : std::vector<int64_t>{};
        });
        QVERIFY2(run.presentations <= 16 * kLongestTrack * 11 / 10, qPrintable(QString::number(run.presentations)));
        QVERIFY2(run.endMs <= 22 * 60000, qPrintable(QString::number(run.endMs / 60000.0)));
        int uncertain = 0;
        for (const Threshold &t : run.thresholds) {
            uncertain += t.uncertain;
            if (t.uncertain && t.levelDb)
                QVERIFY2((heardAscending[{int(t.ear), t.frequency}][*t.levelDb] >= 2),
                         qPrintable(QString("%1 Hz: %2 dBFS was not heard twice going up").arg(t.frequency).arg(*t.levelDb)));
        }
        qInfo("%d presentations, %.1f min, %d of 16 uncertain, false alarms %d and %d", run.presentations,
              run.endMs / 60000.0, uncertain, run.left.falseAlarms, run.right.falseAlarms);
        // They answer silence as often as tones: no ear passes as reliable.
        QVERIFY(!run.left.reliable() && !run.right.reliable());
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

    // The ears apart by more than 15 dB are counted: 20 dB at 4000 Hz, an
    // ear that hears nothing up to the ceiling at 6000 Hz while the other
    // hears at -60; exactly 15 dB at 2000 Hz is not apart.
    void earsApart()
    {
        Settings settings;
        const Run run = RunTest(settings, HearsFrom([](Ear e, int f) {
            if (e == Ear::Left)
                return -60;
            return f == 4000 ? -40 : f == 6000 ? 100 : f == 2000 ? -45 : -60;
        }));
        QCOMPARE(run.apart, 2);
        const Run both = RunTest(settings, HearsFrom([](Ear, int f) { return f == 8000 ? 100 : -60; }));
        QCOMPARE(both.apart, 0); // neither ear hears 8 kHz: not apart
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

    // What a presentation plays, against the exact signal: three pulses at
    // 0, 400 and 800 ms on the tested ear, each A·sin(2π·f·t) from phase 0
    // with sin² ramps of 20 ms at either end, A = 10^(level/20); the other ear
    // and the pauses silent; a catch trial silent; nothing above the ceiling.
    void stimulus_data()
    {
        QTest::addColumn<int>("ear");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("level");
        QTest::newRow("right, 1000 Hz, -40 dBFS") << int(Ear::Right) << 1000 << -40;
        QTest::newRow("left, 3000 Hz, -75 dBFS") << int(Ear::Left) << 3000 << -75;
        QTest::newRow("left, 125 Hz, -10 dBFS") << int(Ear::Left) << 125 << -10;
    }
    void stimulus()
    {
        QFETCH(int, ear);
        QFETCH(int, frequency);
        QFETCH(int, level);
        Presentation p;
        p.ear = Ear(ear);
        p.frequency = frequency;
        p.levelDb = level;
        const std::vector<float> frames = StimulusFrames(p, -10);
        QCOMPARE(int(frames.size()), 2 * 48000);
        const long double a = std::pow(10.0L, level / 20.0L);
        const size_t tested = p.ear == Ear::Left ? 0 : 1;
        for (int i = 0; i < 48000; ++i) {
            QCOMPARE(frames[size_t(2 * i) + (1 - tested)], 0.0f); // the other ear hears nothing
            const int m = i % 19200; // frames into the pulse's 400 ms
            long double exact = 0;
            if (m < 9600) {
                const int fromEdge = std::min(m, 9599 - m);
                const long double ramp = fromEdge < 960 ? std::pow(std::sin(M_PIl * fromEdge / 1920.0L), 2) : 1.0L;
                exact = a * std::sin(2 * M_PIl * frequency * m / 48000.0L) * ramp;
            }
            const float v = frames[size_t(2 * i) + tested];
            QVERIFY2(std::fabs(v - exact) <= 1.2e-7L * a,
                     qPrintable(QString("frame %1: %2, exact %3").arg(i).arg(double(v)).arg(double(exact))));
        }
        p.silent = true;
        for (float v : StimulusFrames(p, -10))
            QCOMPARE(v, 0.0f);
        p.silent = false;
        p.levelDb = -9;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, StimulusFrames(p, -10));
    }
};

QTEST_APPLESS_MAIN(TestProcedure)
#include "tst_procedure.moc"
