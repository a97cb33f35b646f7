// The exact fast sine: its tie margin holds at the largest arguments the
// engines meet, for both kinds of argument and both double paths.

#include "sound/exactsine.h"

#include <QTest>
#include <cmath>

using namespace exactsine;

class TestExactSine : public QObject {
    Q_OBJECT

    // The largest distance between the rotation's values and the extended
    // formula over the last chunks of a tone of `frames` frames, argument i·f
    // rounded as `argument` rounds it.
    template <typename Argument>
    double rotationDeviation(double f, int n, int32_t w, int32_t frames, Argument argument)
    {
        Rotation rotation(static_cast<double>(fmodl(static_cast<long double>(f) * n, kPeriod)) * kRadiansPerX);
        double worst = 0;
        for (int32_t start = frames - 8 * kChunk; start < frames; start += kChunk) {
            rotation.restart(static_cast<double>(fmodl(argument(start) * n, kPeriod)) * kRadiansPerX);
            for (int32_t i = start; i < start + kChunk; ++i) {
                const long double extended = sinl(((argument(i) * n) * kPi) / 22050.0L) * w / 8.0L;
                worst = std::max(worst, std::fabs(rotation.sine() * w / 8.0 - static_cast<double>(extended)));
                rotation.advance();
            }
        }
        return worst;
    }

private slots:
    // The grid engine: arguments rounded to double, 25 kHz for 10 s.
    void marginForDoubleArguments()
    {
        const double f = 24999.7;
        const int32_t frames = 441000;
        const double worst = rotationDeviation(f, 1, 32000, frames, [f](int32_t i) {
            return static_cast<long double>(static_cast<double>(static_cast<long double>(i) * f));
        });
        const double largest = f * frames * kRadiansPerX;
        const double margin = TieMargin(4000, largest, kDoubleArgument, kRotationPath);
        QVERIFY2(worst < margin, qPrintable(QString("%1 against %2").arg(worst).arg(margin)));
        // The rounding of i·f shows: without the argument term the margin fails.
        QVERIFY(worst > TieMargin(4000, largest, 0, kRotationPath));
    }

    // The generator: extended arguments, the 7th partial of 25 kHz for 10 s.
    void marginForExtendedArguments()
    {
        const double f = 24999.7;
        const int32_t frames = 441000;
        const double worst = rotationDeviation(f, 7, 32000, frames, [f](int32_t i) {
            return static_cast<long double>(i) * static_cast<long double>(f);
        });
        const double margin = TieMargin(4000, f * frames * 7 * kRadiansPerX, kExtendedArgument, kRotationPath);
        QVERIFY2(worst < margin, qPrintable(QString("%1 against %2").arg(worst).arg(margin)));
    }

    // A phase step near a whole cycle, one second: the rotation's drift is what
    // the path term is for.
    void marginForTheRotationsDrift()
    {
        const double f = 44099.9;
        const int32_t frames = 44100;
        const double worst = rotationDeviation(f, 1, 32000, frames, [f](int32_t i) {
            return static_cast<long double>(i) * static_cast<long double>(f);
        });
        const double largest = f * frames * kRadiansPerX;
        const double margin = TieMargin(4000, largest, kExtendedArgument, kRotationPath);
        QVERIFY2(worst < margin, qPrintable(QString("%1 against %2").arg(worst).arg(margin)));
        QVERIFY2(worst > TieMargin(4000, largest, kExtendedArgument, 0), qPrintable(QString::number(worst)));
    }

    void roundingClearOfTies_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("margin");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("plain") << 2.3 << 1e-9 << true << qint64(2);
        QTest::newRow("negative") << -2.7 << 1e-9 << true << qint64(-3);
        QTest::newRow("at a tie") << 2.5 << 1e-9 << false << qint64(0);
        QTest::newRow("inside the margin") << 2.5 - 1e-10 << 1e-9 << false << qint64(0);
        QTest::newRow("just outside") << 2.5 - 1e-8 << 1e-9 << true << qint64(2);
        QTest::newRow("too large") << 1e19 << 1e-9 << false << qint64(0);
    }
    void roundingClearOfTies()
    {
        QFETCH(double, y);
        QFETCH(double, margin);
        QFETCH(bool, clear);
        QFETCH(qint64, rounded);
        int64_t r = 0;
        QCOMPARE(RoundClearOfTie(y, margin, r), clear);
        if (clear)
            QCOMPARE(qint64(r), rounded);
    }

    // The rounding without a library call is nearbyint's: halves to even.
    void nearestIsHalfToEven()
    {
        for (double y : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994, 4000.5, -3999.5, 123456.789,
                         0x1p51 - 0.5, 0x1p51 + 1.0, -0x1p51 - 2.0, 1e300, -7.0})
            QCOMPARE(Nearest(y), std::nearbyint(y));
    }

    // Table entries near a tie are marked for the extended formula.
    void tableMarksTies()
    {
        std::vector<int32_t> table;
        FillPartialTable(8, 1e-6, table); // sin(k·π/22050) × 1: ties at sin = ±1/2
        QCOMPARE(table.size(), size_t(kPeriod));
        QCOMPARE(table[3675], kNearTie); // sin(π/6) = 1/2
        QCOMPARE(table[11025], 1);
        QCOMPARE(table[0], 0);
        QCOMPARE(table[33075], -1);
    }
};

QTEST_APPLESS_MAIN(TestExactSine)
#include "tst_exactsine.moc"
