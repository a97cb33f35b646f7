// The generator's exponential frequency scale, both ways.

#include "generator/frequencyscale.h"
#include "base/errors.h"

#include <QTest>

class TestFrequencyScale : public QObject {
    Q_OBJECT

private slots:
    void frequencyScale_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("frequency");
        for (auto [p, f] : {std::pair{0, 1}, {100, 2}, {2500, 53}, {4999, 440}, {5000, 440}, {7500, 3336},
                            {9999, 24980}, {10000, 25000}})
            QTest::addRow("position %d", p) << p << f;
    }
    void frequencyScale()
    {
        QFETCH(int, position);
        QFETCH(int, frequency);
        QCOMPARE(double(FrequencyAt(position)), double(frequency));
    }

    void positionFor_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("position");
        for (auto [f, p] : {std::pair{441, 5003}, {438, 4994}, {445, 5014}, {450, 5027}, {2, 147}})
            QTest::addRow("%d Hz", f) << f << p;
    }
    void positionFor()
    {
        QFETCH(int, frequency);
        QFETCH(int, position);
        QCOMPARE(PositionFor(frequency), position);
    }

    // Worked by hand with 40 digits: below 1 Hz the position goes negative
    // (the slider clamps it to 0) until the logarithm has no argument.
    void positionForOutsideTheScale()
    {
        QCOMPARE(PositionFor(1), 0);
        QCOMPARE(PositionFor(25000), 10000);
        QCOMPARE(PositionFor(12345), 9124);   // 9123.667
        QCOMPARE(PositionFor(-6), -2595);     // -2594.755
        QCOMPARE(PositionFor(-6.9L), -5577);  // -5576.987
        QVERIFY_THROWS_EXCEPTION(InvalidOperationError, PositionFor(-7));
    }

    // One step of a stepped sweep, worked by hand: near the top a step of
    // 1 Hz is below the slider's resolution (24 800 Hz and 24 801 Hz share
    // position 9990), so the slider moves by the step itself.
    void sweepStep_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("next");
        QTest::newRow("440 Hz + 1") << 5000 << 1 << 5003;
        QTest::newRow("1 Hz + 1") << 0 << 1 << 147;
        QTest::newRow("below the resolution, up") << 9990 << 1 << 9991;
        QTest::newRow("below the resolution, down") << 9990 << -1 << 9989;
        QTest::newRow("down by 100 near the top") << 9990 << -100 << 9985;
        QTest::newRow("past the top: clamped") << 9999 << 100 << 10000;
        QTest::newRow("from the top to the bottom") << 10000 << 5 << 604;
        QTest::newRow("step 0 counts as 1") << 100 << 0 << 278;
    }
    void sweepStep()
    {
        QFETCH(int, position);
        QFETCH(int, step);
        QFETCH(int, next);
        QCOMPARE(SweepStep(position, step), next);
    }

};

QTEST_APPLESS_MAIN(TestFrequencyScale)
#include "tst_frequencyscale.moc"
