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

    // At a large font the labels of both axes stay apart and the plot keeps
    // its room: the margins come from the font.
    void labelsFitTheFont_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("usual font, the sheet") << 1.0 << QSize(880, 520);
        QTest::newRow("QT_FONT_DPI=144, the window") << 1.5 << QSize(560, 360);
        QTest::newRow("twice the font, the sheet") << 2.0 << QSize(880, 520);
    }
    void labelsFitTheFont()
    {
        QFETCH(double, scale);
        QFETCH(QSize, size);
        QFont font;
        font.setPointSizeF(font.pointSizeF() * scale);
        const QFontMetricsF fm(font);
        const QRect b(QPoint(0, 0), size);
        const std::vector<int> labelled{125, 250, 500, 1000, 2000, 4000, 8000, 16000};
        for (size_t i = 1; i < labelled.size(); ++i) {
            const auto width = [&](int f) {
                return fm.horizontalAdvance(f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f));
            };
            const double gap = AudiogramX(labelled[i], b, font) - AudiogramX(labelled[i - 1], b, font);
            QVERIFY2(gap >= (width(labelled[i]) + width(labelled[i - 1])) / 2 + 4, qPrintable(QString::number(gap)));
        }
        // Level labels every 20 dB, a line of text apart at least.
        QVERIFY(AudiogramY(-90, b, font) - AudiogramY(-110, b, font) >= fm.height());
        // Left of the plot: the rotated axis title and the widest level label.
        QVERIFY(AudiogramX(125, b, font) >= fm.height() + fm.horizontalAdvance(QStringLiteral("-110")));
        // Below it: the frequency labels and the axis title.
        QVERIFY(size.height() - AudiogramY(0, b, font) >= 2 * fm.height());
        // Right: half the last label.
        QVERIFY(size.width() - AudiogramX(16000, b, font) >= fm.horizontalAdvance(QStringLiteral("16k")) / 2);
    }
};

QTEST_MAIN(TestAudiogram)
#include "tst_audiogram.moc"
