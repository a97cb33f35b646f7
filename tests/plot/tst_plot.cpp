// The waveform plot: its frame, caption and curve.

#include "plot/plot.h"
#include "generator/synthesis.h"
#include "kit/reference.h"
#include "base/errors.h"
#include "base/numbertext.h"

#include <QImage>
#include <QTest>

// Lets the shape column of curveIsNormalised_data hold a Shape, which Qt stores through its
// meta-type system.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(Weights)

class TestPlot : public QObject {
    Q_OBJECT

private slots:
    void plotFrameGeometry()
    {
        QImage image(839, 197, QImage::Format_RGB32);
        DrawPlotFrame(image, 0);
        const QRgb silver = qRgb(192, 192, 192), black = qRgb(0, 0, 0), cyan = qRgb(196, 255, 255);
        for (int y = 1; y < 197 - 1; ++y) {
            // Column 5 lies between vertical grid lines, so it shows just the horizontal ones, at
            // every 19th row. Row 98, the middle of 0 to 196, is the axis and not a multiple of
            // 19.
            const QRgb expected = y == 98 ? black : (y % 19 == 0 ? silver : cyan);
            QCOMPARE(image.pixel(5, y), expected);
        }
        // Row 150 is no multiple of 19 either, so each silver pixel on it belongs to a vertical
        // line. The last one inside the outline is 44 * 19 = 836.
        int vertical = 0, last = 0;
        for (int x = 1; x < 839 - 1; ++x)
            if (image.pixel(x, 150) == silver) {
                QCOMPARE(x % 19, 0);
                ++vertical;
                last = x;
            }
        QCOMPARE(vertical, 44);
        QCOMPARE(last, 836);
        QCOMPARE(image.pixel(0, 50), black); // the outline
        QCOMPARE(image.pixel(838, 50), black);
        // No caption without a frequency: the area under it is grid and background.
        for (int x = 5; x < 150; ++x)
            for (int y = 3; y < 18; ++y)
                QVERIFY(image.pixel(x, y) == cyan || image.pixel(x, y) == silver);
    }

    void plotCaption_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<QString>("caption");
        // 1000 / 440 = 2.2727, rounded to three decimals; the rows below show that trailing zeros
        // are dropped.
        QTest::newRow("440") << 440.0 << "f = 440 Hz   T = 2,273 ms";
        QTest::newRow("1000") << 1000.0 << "f = 1000 Hz   T = 1 ms";
        QTest::newRow("25000") << 25000.0 << "f = 25000 Hz   T = 0,04 ms";
        QTest::newRow("1") << 1.0 << "f = 1 Hz   T = 1000 ms";
    }
    void plotCaption()
    {
        QFETCH(double, frequency);
        QFETCH(QString, caption);
        SetDecimalSeparator(",");
        const QString text = PlotCaption(frequency);
        // The separator is shared by the whole program and a failing QCOMPARE returns at once, so
        // it is put back before the check.
        SetDecimalSeparator(".");
        QCOMPARE(text, caption);
    }

    void warningAbove8000Hz()
    {
        auto warningArea = [](long double f) {
            QImage image(839, 197, QImage::Format_RGB32);
            DrawPlotFrame(image, f);
            return image.copy(300, 3, 200, 14);
        };
        const QImage none = warningArea(0);
        // The limit itself gives no warning. The crop starts at column 300, and its equality with
        // the frame for 0, which has no caption, also shows that the caption ends before it.
        QCOMPARE(warningArea(8000), none);
        QVERIFY(warningArea(8001) != none);
    }

    void curveIsNormalised_data()
    {
        QTest::addColumn<int>("vertical");
        QTest::addColumn<int>("amplitude");
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("top");    // highest curve row
        QTest::addColumn<int>("bottom"); // lowest curve row
        // At vertical 4 the curve reaches 30 rows either side of the axis for amplitude 50 and 60
        // rows for 100.
        QTest::newRow("start values") << 4 << 50 << Shape::Sine << 98 - 30 << 98 + 30;
        QTest::newRow("full amplitude") << 4 << 100 << Shape::Sine << 98 - 60 << 98 + 60;
        QTest::newRow("amplitude 0") << 4 << 0 << Shape::Sine << 98 << 98;
        // A negative vertical flips the curve, but the square wave reaches equally far both ways,
        // so the extreme rows stay the same.
        QTest::newRow("upside down") << -4 << 50 << Shape::Square << 98 - 30 << 98 + 30;
    }
    void curveIsNormalised()
    {
        QFETCH(int, vertical);
        QFETCH(int, amplitude);
        QFETCH(Shape, shape);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QImage image(839, 197, QImage::Format_RGB32);
        DrawWaveform(image, 440, {10, vertical, amplitude, shape, &ref::kSineWeights});
        // Both start outside the rows searched, so lowest is still -1 if no curve pixel is found.
        // That is the expected result for amplitude 0, where the curve lies on the axis row that
        // the search skips.
        int highest = 197, lowest = -1;
        for (int x = 1; x < 838; ++x)
            for (int y = 25; y < 196; ++y) // below the caption
                if (image.pixel(x, y) == qRgb(0, 0, 0) && y != 98) {
                    highest = std::min(highest, y);
                    lowest = std::max(lowest, y);
                }
        if (top == bottom) {
            QCOMPARE(lowest, -1);
        } else {
            QCOMPARE(highest, top);
            QCOMPARE(lowest, bottom);
        }
        // DrawWaveform leaves its samples in PlotSamples, at least one more than the image is
        // wide: 840 for 839 columns.
        QVERIFY(PlotSamples.size() >= 840);
        QCOMPARE(double(PlotSamples[0]), double(ScaledSample(shape, ref::kSineWeights, 0)));
    }

    void plotOverflowDrawsNothing()
    {
        QImage image(100, 50, QImage::Format_RGB32);
        // Red is none of the frame's colours, so a pixel still red after the exception was not
        // painted over.
        image.fill(Qt::red);
        QVERIFY_THROWS_EXCEPTION(OverflowError,
                                 DrawWaveform(image, 440, {10, 400000000, 50, Shape::Sine, &ref::kSineWeights}));
        QCOMPARE(image.pixel(50, 25), qRgb(255, 0, 0));
        // After the failed call an ordinary one works again, and the samples grow with the width.
        QImage wide(3000, 50, QImage::Format_RGB32);
        DrawWaveform(wide, 440, {10, 4, 50, Shape::Sine, &ref::kSineWeights});
        QVERIFY(PlotSamples.size() >= 3001);
    }

    // Saved files against an independent computation, every shape, low,
    // middle and top frequencies, lengths 0, 1 and 1000.
};

// Unlike a guiless main, this creates a GUI application, which drawing text into a QImage needs
// for its fonts.
QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
