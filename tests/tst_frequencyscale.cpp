// The generator's exponential frequency scale, both ways.

#include "generator/frequencyscale.h"
#include "platform/errors.h"

#include <QTest>

// Checks both directions against fixed pairs. They are no exact inverses: positions 4999 and 5000
// both give 440 Hz, as frequencies come out in whole hertz.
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
        // Near 440 Hz one hertz spans about three positions, so 441 Hz lies at 5003; at the low
        // end steps are far wider, and 2 Hz already lies at 147.
        for (auto [f, p] : {std::pair{441, 5003}, {438, 4994}, {445, 5014}, {450, 5027}, {2, 147}})
            QTest::addRow("%d Hz", f) << f << p;
    }
    void positionFor()
    {
        QFETCH(int, frequency);
        QFETCH(int, position);
        QCOMPARE(PositionFor(frequency), position);
    }

    void positionForOutsideTheScale()
    {
        QVERIFY(PositionFor(-6) < 0); // the slider clamps it to 0
        // The inverse ends between these two values: -6 still gives a position, though a negative
        // one, while -7 has none and throws.
        QVERIFY_THROWS_EXCEPTION(InvalidOperationError, PositionFor(-7));
        const double c = -0.0091463067481498;
        QVERIFY(std::fabs(double(Scale().exponent) - c) < 1e-15);
        QCOMPARE(double(Scale().offset - Scale().gain), 1.0);
    }

};

QTEST_APPLESS_MAIN(TestFrequencyScale)
#include "tst_frequencyscale.moc"
