// The hearing test's audiogram: where each ear's marks are, in which
// colour and shape, the level growing downwards, earlier results paler.

#include "ui/audiogram.h"

#include <QTest>

using namespace hearing;

namespace {

Result Sample()
{
    Result r;
    r.when = "2026-12-16T17:05:00";
    r.thresholds = {{Ear::Left, 1000, -60, false}, {Ear::Left, 4000, -80, false},
                    {Ear::Right, 1000, -30, false}, {Ear::Right, 4000, std::nullopt, false}};
    return r;
}

bool Bluish(QColor c) { return c.blue() > 150 && c.red() < 100; }
bool Reddish(QColor c) { return c.red() > 150 && c.blue() < 100 && c.green() < 100; }

} // namespace

class TestAudiogram : public QObject {
    Q_OBJECT

private slots:
    void axes()
    {
        const QRect b(0, 0, 800, 520);
        QVERIFY(AudiogramX(125, b) < AudiogramX(1000, b) && AudiogramX(1000, b) < AudiogramX(16000, b));
        // An octave is the same width everywhere.
        QCOMPARE(qRound(AudiogramX(2000, b) - AudiogramX(1000, b)), qRound(AudiogramX(8000, b) - AudiogramX(4000, b)));
        // Quieter thresholds (better hearing) higher up: the level grows downwards.
        QVERIFY(AudiogramY(-110, b) < AudiogramY(-60, b) && AudiogramY(-60, b) < AudiogramY(0, b));
    }

    void marks()
    {
        const Result r = Sample();
        const QImage image = AudiogramImage(r, {});
        const QRect b(0, 0, 800, 520);
        // The left ear's cross: its centre is blue.
        const QPoint left(qRound(AudiogramX(1000, b)), qRound(AudiogramY(-60, b)));
        QVERIFY(Bluish(image.pixelColor(left)));
        // The right ear's circle: red on its ring, white inside (above the
        // line that joins it to the next frequency, off the grid).
        const QPoint right(qRound(AudiogramX(1000, b)), qRound(AudiogramY(-30, b)));
        QVERIFY(Reddish(image.pixelColor(right + QPoint(0, -7))));
        QCOMPARE(image.pixelColor(right + QPoint(-3, -3)), QColor(Qt::white));
        // Not heard up to the ceiling: a circle on the ceiling's line, an arrow below it.
        const QPoint none(qRound(AudiogramX(4000, b)), qRound(AudiogramY(r.ceilingDb, b)));
        QVERIFY(Reddish(image.pixelColor(none + QPoint(0, 15))));
        // An earlier result is drawn too, paler.
        Result earlier = Sample();
        earlier.thresholds = {{Ear::Left, 250, -90, false}};
        const QImage both = AudiogramImage(r, {earlier});
        const QColor pale = both.pixelColor(QPoint(qRound(AudiogramX(250, b)), qRound(AudiogramY(-90, b))));
        QVERIFY(pale.blue() > pale.red() && pale != QColor(Qt::white));
        QVERIFY(!Bluish(AudiogramImage(r, {}).pixelColor(QPoint(qRound(AudiogramX(250, b)), qRound(AudiogramY(-90, b))))));
    }
};

QTEST_MAIN(TestAudiogram)
#include "tst_audiogram.moc"
