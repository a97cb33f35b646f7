// The generator engine: samples, weights, the fast renderer against the plain
// formula, the frequency scale, the plot, and rendering, repeating and saving.

#include "generator/frequencyscale.h"
#include "generator/plot.h"
#include "generator/synthesis.h"
#include "generator/tone.h"
#include "kit/fixtures.h"
#include "kit/recordingoutput.h"
#include "kit/reference.h"
#include "platform/errors.h"
#include "platform/programfolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// QTest keeps the table's cells as variants, so the program's own types must be declared before
// they can serve as columns.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(ShapeButton)
Q_DECLARE_METATYPE(Weights)

namespace {

const Weights kZero{32000, 0, 0, 0, 0, 0, 0};
// The fundamental counts as 100, so the percentages 75, 50, 30, 15, 10 and 5 bring the total to
// 285. Each weight is its share of 32000 cut to a whole number: 100 × 32000 / 285 = 11228.07 gives
// 11228. Because of the cutting the sum is 31998.
const Weights kOrgel{11228, 8421, 5614, 3368, 1684, 1122, 561};
const Weights kExtrem{16000, 0, 0, 0, 0, 16000, 0};

// The reference takes a bare number, so the values of Shape's enumerators must agree with it: 0
// for the sine, 1 for the sawtooth, 2 for the square and 3 for overtones.
int RefShape(Shape s) { return int(s); }

// The window as the tone loop sees it, with values a test sets.
struct Controls : GeneratorControls {
    // The overrides read these fields at the moment of the call, so a test can change one while a
    // tone is playing and the tone loop sees the new value when it next asks.
    int amplitude = 50, position = 5000, step = 0;
    bool dauernd = false;
    ShapeButton shape = ShapeButton::Sinus;
    int32_t colour = kWhite;
    // Nothing is painted: each request to draw leaves its frequency here, in order, for the test
    // to compare.
    QList<long double> drawn;
    int amplitudePosition() const override { return amplitude; }
    int frequencyPosition() const override { return position; }
    int32_t stepWidth() const override { return step; }
    bool continuous() const override { return dauernd; }
    ShapeButton shapeButton() const override { return shape; }
    int32_t stepColour() const override { return colour; }
    void setStepColour(int32_t c) override { colour = c; }
    void drawWaveform(long double f) override { drawn << f; }
};

// A file that cannot be opened reads as empty, so tests that care whether it exists ask
// QFile::exists as well.
QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestGenerator : public QObject {
    Q_OBJECT
    TestServices services;
    // These references and folderPath are initialised from services, so they have to stay declared
    // after it.
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    const QString folderPath = services.folder();

private slots:
    void initTestCase()
    {
        services.setFolders(folderPath);
    }
    // QTest calls this before each test function and each data row. The callback must go because
    // it captures locals of a test that has ended, and SaveRequested is a global that would carry
    // over.
    void init()
    {
        output.plays.clear();
        output.during = nullptr;
        sink.errors.clear();
        sink.infos.clear();
        SaveRequested = false;
    }

    void shapeEdgeValues_data()
    {
        // The argument x is frame number times frequency, so 44100 is one full period and 11025 a
        // quarter. A full-scale sample is 4000, which is 32000 / 8.
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("sample");
        QTest::newRow("sine 0") << Shape::Sine << 0.0 << 0;
        QTest::newRow("sine quarter") << Shape::Sine << 11025.0 << 4000;
        QTest::newRow("square 0") << Shape::Square << 0.0 << -4000;
        // The square fits rounding x / 22050 with halves going to the even number: 0.5 goes to 0
        // and 1.5 to 2, both even and low, while 11026 rounds to 1, which is odd and high.
        QTest::newRow("square tie 0.5") << Shape::Square << 11025.0 << -4000;
        QTest::newRow("square after tie") << Shape::Square << 11026.0 << 4000;
        QTest::newRow("square tie 1.5") << Shape::Square << 33075.0 << -4000;
        QTest::newRow("sawtooth 0") << Shape::Sawtooth << 0.0 << 4000;
        QTest::newRow("sawtooth 1") << Shape::Sawtooth << 22050.0 << 0;
        QTest::newRow("sawtooth 1.5") << Shape::Sawtooth << 33075.0 << -2000;
        QTest::newRow("sawtooth 2") << Shape::Sawtooth << 44100.0 << 4000;
    }
    void shapeEdgeValues()
    {
        QFETCH(Shape, shape);
        QFETCH(double, x);
        QFETCH(int, sample);
        QCOMPARE(int(GeneratorSample(shape, kZero, x)), sample);
        // Scaling multiplies the already rounded sample by 8, so the peak of 4000 becomes 32000
        // and still fits 16 bits.
        QCOMPARE(int(ScaledSample(shape, kZero, x)), sample * 8);
    }

    void sawtoothShape()
    {
        // The argument counts half periods. The curve falls from 1 through 0 to -0.5 at 1.5, and
        // at 2 it is back at 1, where the next period starts.
        QCOMPARE(double(SawtoothShape(0)), 1.0);
        QCOMPARE(double(SawtoothShape(1)), 0.0);
        QCOMPARE(double(SawtoothShape(1.5L)), -0.5);
        QCOMPARE(double(SawtoothShape(2)), 1.0);
    }

    void overtoneWeights_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<QStringList>("textsAfter");
        QTest::newRow("all 0: the sine") << QStringList{"0", "0", "0", "0", "0", "0"} << kZero
                                         << QStringList{"0", "0", "0", "0", "0", "0"};
        QTest::newRow("Orgel") << QStringList{"75", "50", "30", "15", "10", "5"} << kOrgel
                               << QStringList{"75", "50", "30", "15", "10", "5"};
        QTest::newRow("Extrem") << QStringList{"0", "0", "0", "0", "100", "0"} << kExtrem
                                << QStringList{"0", "0", "0", "0", "100", "0"};
        // Only "+5" counts, so the total is 105: 100 × 32000 / 105 gives 30476 and 5 × 32000 / 105
        // gives 1523. The unusable texts are rewritten to "0", but "+5" keeps its sign.
        QTest::newRow("letters, decimals, empty, too big count as 0")
            << QStringList{"0", "abc", "1.5", "", "4294967296", "+5"} << Weights{30476, 0, 0, 0, 0, 0, 1523}
            << QStringList{"0", "0", "0", "0", "0", "+5"};
        // The total is 100 - 50 = 50, so dividing by it enlarges the weights: 100 × 32000 / 50 =
        // 64000 and -50 × 32000 / 50 = -32000.
        QTest::newRow("-50") << QStringList{"-50", "0", "0", "0", "0", "0"}
                             << Weights{64000, -32000, 0, 0, 0, 0, 0} << QStringList{"-50", "0", "0", "0", "0", "0"};
        // Here the total is 100 - 200 = -100, and -200 × 32000 / -100 = 64000. The fundamental is
        // expected as 0, not as the -32000 the same division would give.
        QTest::newRow("-200: negative total") << QStringList{"-200", "0", "0", "0", "0", "0"}
                                              << Weights{0, 64000, 0, 0, 0, 0, 0}
                                              << QStringList{"-200", "0", "0", "0", "0", "0"};
    }
    void overtoneWeights()
    {
        QFETCH(QStringList, texts);
        QFETCH(Weights, weights);
        QFETCH(QStringList, textsAfter);
        std::array<QString, 6> t;
        std::copy(texts.begin(), texts.end(), t.begin());
        Weights w{};
        // Both arguments are changed: w receives the weights, and t is corrected in place, which
        // is why the texts are compared afterwards as well.
        ReadOvertoneWeights(t, w);
        QCOMPARE(w, weights);
        QCOMPARE(QStringList(t.begin(), t.end()), textsAfter);
    }

    void overtoneWeightErrors_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("message");
        QTest::newRow("-100: total 0") << "-100" << "Division durch Null";
        // 67109 × 32000 = 2147488000 is just above the 32-bit limit of 2147483647; 67108 would
        // still fit.
        QTest::newRow("67109: product overflows") << "67109" << "Integerüberlauf";
        // This one fails earlier, in the total: 2147483600 + 100 is already above 2147483647.
        QTest::newRow("sum overflows") << "2147483600" << "Integerüberlauf";
    }
    void overtoneWeightErrors()
    {
        QFETCH(QString, first);
        QFETCH(QString, message);
        std::array<QString, 6> t{first, "0", "0", "0", "0", "0"};
        Weights w{};
        try {
            ReadOvertoneWeights(t, w);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void overtoneAtZeroIsTheSine()
    {
        // The walk covers about four and a half periods. 97.25 is exact in binary, so adding it
        // repeatedly brings in no rounding error.
        for (long double x = 0; x < 200000; x += 97.25L)
            QCOMPARE(GeneratorSample(Shape::Overtone, kZero, x), GeneratorSample(Shape::Sine, kZero, x));
    }

    void negativePercentagePeaksBeyondTheScaledRange()
    {
        const Weights w{64000, -32000, 0, 0, 0, 0, 0};
        // At a quarter period the fundamental is at its peak and the first overtone, at double
        // frequency, crosses zero, leaving 64000 / 8 = 8000. That fits 16 bits, but scaled back by
        // 8 it is 64000 and does not. At 500 the two parts nearly cancel, so the scaled sample
        // passes.
        QCOMPARE(int(GeneratorSample(Shape::Overtone, w, 11025)), 8000);
        QVERIFY_THROWS_EXCEPTION(RangeError, ScaledSample(Shape::Overtone, w, 11025));
        QCOMPARE(int(ScaledSample(Shape::Overtone, w, 500)), 8 * int(GeneratorSample(Shape::Overtone, w, 500)));
    }

    void chordSample()
    {
        // With a fundamental of weight 3 200 000 a sample at a quarter
        // period is out of range: it shows whether an argument was evaluated.
        const Weights loud{3200000, 0, 0, 0, 0, 0, 0};
        // At x, half a period, the sine is practically 0 and even the loud weight stays in range;
        // at y, a quarter, 3200000 / 8 = 400000 throws.
        const long double x = 22050, y = 11025;
        QVERIFY_THROWS_EXCEPTION(RangeError, GeneratorSample(Shape::Overtone, loud, y));
        // The loud y after the zero does not throw, so a voice of 0 ends the chord and later
        // voices are not even computed. The line below shows the same with the zero in first
        // place.
        QCOMPARE(int(ChordSample(Shape::Overtone, loud, {x, x, 0, y, 0, 0, 0, 0})),
                 2 * GeneratorSample(Shape::Overtone, loud, x));
        QCOMPARE(int(ChordSample(Shape::Overtone, loud, {0, y, y, y, y, y, y, y})), 0);
        // All eight voices are low here, and 8 × -4000 = -32000 still fits: this is why a single
        // voice is held to an eighth of full scale.
        QCOMPARE(int(ChordSample(Shape::Square, kZero, {1, 2, 3, 4, 5, 6, 7, 8})), -32000);
        // Five samples of 8000 leave the 16-bit range.
        const Weights strong{64000, -32000, 0, 0, 0, 0, 0};
        // 5 × 8000 = 40000 is too large for 16 bits, whereas the four voices checked next reach
        // 32000 and pass.
        QVERIFY_THROWS_EXCEPTION(RangeError,
                                 ChordSample(Shape::Overtone, strong, {11025, 11025, 11025, 11025, 11025, 0, 0, 0}));
        QCOMPARE(int(ChordSample(Shape::Overtone, strong, {11025, 11025, 11025, 11025, 0, 0, 0, 0})), 32000);
    }

    // The table-driven renderer against the plain formula, sample by sample.
    void fastRendererIsThePlainFormula_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("frames");
        // At 440 Hz the samples repeat after 2205 frames, since 2205 × 440 is exactly 22 periods
        // of 44100. The long rows of 441000 frames therefore run through many repeats, where a
        // table used wrongly would show.
        QTest::newRow("sine 440 long") << Shape::Sine << kZero << 440.0 << 441000;
        QTest::newRow("sine 25000 long") << Shape::Sine << kZero << 25000.0 << 441000;
        QTest::newRow("Orgel 440 long") << Shape::Overtone << kOrgel << 440.0 << 441000;
        QTest::newRow("Orgel 24980 long") << Shape::Overtone << kOrgel << 24980.0 << 441000;
        QTest::newRow("Orgel 1") << Shape::Overtone << kOrgel << 1.0 << 44100;
        QTest::newRow("Extrem 3336") << Shape::Overtone << kExtrem << 3336.0 << 100000;
        // Half-integer values: sin(π/6) × 8 / 8 is a tie at every 44100/f-th step.
        QTest::newRow("ties") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8} << 5.0 << 441000;
        QTest::newRow("odd weights") << Shape::Overtone << Weights{12345, 3, 0, -5, 777, 1, 2} << 7.0 << 441000;
        QTest::newRow("Orgel 294.2 long: rotation path") << Shape::Overtone << kOrgel << 294.2 << 441000;
        QTest::newRow("sine 470.8 long") << Shape::Sine << kZero << 470.8 << 441000;
        // 6.125 Hz reaches x = 3675 (sin = 1/2) and its repeats: ties on the rotation path.
        QTest::newRow("ties, fractional frequency") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8} << 6.125
                                                    << 441000;
        QTest::newRow("Orgel 1 long: a period of 44100") << Shape::Overtone << kOrgel << 1.0 << 441000;
        QTest::newRow("Orgel 0") << Shape::Overtone << kOrgel << 0.0 << 1000;
        // 13 shares no factor with 44100, so the samples repeat only after 44100 frames, and 3000
        // frames end well before that.
        QTest::newRow("Orgel shorter than a period") << Shape::Overtone << kOrgel << 13.0 << 3000;
        QTest::newRow("sawtooth 441") << Shape::Sawtooth << kZero << 441.0 << 4410;
        QTest::newRow("sawtooth 24989 long") << Shape::Sawtooth << kZero << 24989.0 << 441000;
        // At 441 Hz frame 25 gives 25 × 441 = 11025, exactly on the square's rounding tie.
        QTest::newRow("square 441") << Shape::Square << kZero << 441.0 << 4410;
        QTest::newRow("square 24989 long") << Shape::Square << kZero << 24989.0 << 441000;
        QTest::newRow("square 2: ties") << Shape::Square << kZero << 2.0 << 441000;
        QTest::newRow("sawtooth 1 long") << Shape::Sawtooth << kZero << 1.0 << 441000;
        QTest::newRow("sawtooth 25000 long") << Shape::Sawtooth << kZero << 25000.0 << 441000;
        QTest::newRow("square 1 long") << Shape::Square << kZero << 1.0 << 441000;
        QTest::newRow("square 25000 long") << Shape::Square << kZero << 25000.0 << 441000;
    }
    void fastRendererIsThePlainFormula()
    {
        QFETCH(Shape, shape);
        QFETCH(Weights, weights);
        QFETCH(double, frequency);
        QFETCH(int, frames);
        std::vector<int16_t> fast(frames);
        RenderScaledSamples(shape, weights, frequency, frames, fast.data());
        for (int i = 0; i < frames; ++i) {
            // Both factors are widened before they are multiplied, so the reference argument is
            // not first rounded to double.
            const long double x = static_cast<long double>(i) * static_cast<long double>(frequency);
            const int64_t plain = ref::Sample(RefShape(shape), weights, x) * 8;
            // Comparing by hand gives the failing frame and both values in the message, which a
            // plain QCOMPARE in a loop of up to 441000 frames would not.
            if (fast[i] != plain)
                QFAIL(qPrintable(QStringLiteral("frame %1: %2, plain %3").arg(i).arg(fast[i]).arg(plain)));
        }
    }

    // The double-precision sample path against the plain formula at arguments
    // with fractions (the plot, chords), large ones, and exact ties.
    void fastSampleIsThePlainFormula_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<double>("step"); // arguments 0, step, 2·step, ...
        QTest::addColumn<double>("offset");
        QTest::newRow("Orgel, chord tone 294.2") << Shape::Overtone << kOrgel << 294.2 << 0.0;
        QTest::newRow("Orgel, plot column of 440 Hz") << Shape::Overtone << kOrgel << 550.0 << 0.0;
        QTest::newRow("Orgel, odd fraction") << Shape::Overtone << kOrgel << 12345.678 << 0.5;
        QTest::newRow("sine, 470.8") << Shape::Sine << kZero << 470.8 << 0.0;
        QTest::newRow("sine, far out") << Shape::Sine << kZero << 1.0 << 1e12;
        QTest::newRow("ties at π/6, period by period") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8}
                                                         << 44100.0 << 3675.0;
        // 3675 + 44100 × 1e8 is about 4.41e12, well below 2^53, so the double holds it exactly and
        // the tie is still a true one this far out.
        QTest::newRow("ties, far out") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8} << 44100.0
                                       << 3675.0 + 44100.0 * 1e8;
        QTest::newRow("sawtooth") << Shape::Sawtooth << kZero << 294.2 << 0.0;
        // Steps of a quarter period put every second argument on a rounding tie: 0.5, 1.5, 2.5
        // half periods and so on.
        QTest::newRow("square") << Shape::Square << kZero << 11025.0 << 0.0;
    }
    void fastSampleIsThePlainFormula()
    {
        QFETCH(Shape, shape);
        QFETCH(Weights, weights);
        QFETCH(double, step);
        QFETCH(double, offset);
        for (int i = 0; i < 200000; ++i) {
            // Each argument is computed afresh from i instead of by adding up steps, so errors do
            // not pile up over the 200000 arguments.
            const long double x = (long double)offset + (long double)i * (long double)step;
            const int64_t plain = ref::Sample(RefShape(shape), weights, x);
            if (GeneratorSampleFast(shape, weights, x) != plain)
                QFAIL(qPrintable(QStringLiteral("argument %1").arg(double(x), 0, 'f', 3)));
        }
    }

    // Whole chords, as the loudspeaker test renders them, against ChordSample.
    void fastChordIsThePlainFormula_data()
    {
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<QList<double>>("voices");
        QTest::addColumn<int>("frames");
        QTest::newRow("Orgel, four voices") << kOrgel << QList<double>{294.2, 393.5, 470.8, 658} << 88200;
        // The 1000 Hz after the zero must not be heard, because a voice of 0 ends the chord; the
        // two equal voices must both count.
        QTest::newRow("equal neighbours, then a zero")
            << kOrgel << QList<double>{275, 275, 440, 0, 1000} << 20000;
        QTest::newRow("ties") << Weights{8, 24, 8, 40, 8, 8, 8} << QList<double>{6.125, 12.25, 5} << 100000;
        QTest::newRow("silent") << kOrgel << QList<double>{0, 440} << 1000;
    }
    void fastChordIsThePlainFormula()
    {
        QFETCH(Weights, weights);
        QFETCH(QList<double>, voices);
        QFETCH(int, frames);
        std::array<long double, 8> f{};
        // 294.2 and 470.8 have no exact binary form, and the table holds them as doubles. Swapping
        // in the long double constants gives the renderer the more precise values; the other
        // voices are exact already.
        for (int k = 0; k < voices.size(); ++k)
            f[k] = voices[k] == 294.2 ? 294.2L : voices[k] == 470.8 ? 470.8L : (long double)voices[k];
        std::vector<int16_t> fast(frames);
        RenderChordSamples(Shape::Overtone, weights, f, frames, fast.data());
        for (int i = 0; i < frames; ++i) {
            std::array<long double, 8> p;
            // In frame 0 every argument is 0, which ChordSample takes as the end of the chord, so
            // the first frame is silent whatever the voices are.
            for (int k = 0; k < 8; ++k)
                p[k] = f[k] * (long double)i;
            if (fast[i] != ChordSample(Shape::Overtone, weights, p))
                QFAIL(qPrintable(QStringLiteral("frame %1").arg(i)));
        }
    }

    void fastRendererRaisesWhereThePlainFormulaDoes()
    {
        const Weights loud{3200000, 0, 0, 0, 0, 0, 0};
        std::vector<int16_t> out(100);
        // 100 frames at 440 Hz are almost a whole period, so the peak that goes out of range is
        // certain to be met.
        QVERIFY_THROWS_EXCEPTION(RangeError, RenderScaledSamples(Shape::Overtone, loud, 440, 100, out.data()));
        const Weights negative{64000, -32000, 0, 0, 0, 0, 0}; // passes GeneratorSample, fails the scaling
        QVERIFY_THROWS_EXCEPTION(RangeError,
                                 RenderScaledSamples(Shape::Overtone, negative, 440, 100, out.data()));
    }

    void frequencyScale_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("frequency");
        // These rows are the same as in tests/tst_frequencyscale.cpp, so a deliberate change to
        // the scale has to be made in both places.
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

    void positionForOutsideTheScale()
    {
        QVERIFY(PositionFor(-6) < 0); // the slider clamps it to 0
        QVERIFY_THROWS_EXCEPTION(InvalidOperationError, PositionFor(-7));
        const double c = -0.0091463067481498;
        QVERIFY(std::fabs(double(Scale().exponent) - c) < 1e-15);
        // Offset minus gain being 1 agrees with the table above, where position 0 gives 1 Hz.
        QCOMPARE(double(Scale().offset - Scale().gain), 1.0);
    }

    void plotFrameGeometry()
    {
        QImage image(839, 197, QImage::Format_RGB32);
        DrawPlotFrame(image, 0);
        const QRgb silver = qRgb(192, 192, 192), black = qRgb(0, 0, 0), cyan = qRgb(196, 255, 255);
        // Row 98 is the middle of the 197 rows and is no multiple of 19, so the black axis does
        // not hide a grid line. Column 5 is read because no vertical line runs there.
        for (int y = 1; y < 197 - 1; ++y) {
            const QRgb expected = y == 98 ? black : (y % 19 == 0 ? silver : cyan);
            QCOMPARE(image.pixel(5, y), expected);
        }
        int vertical = 0, last = 0;
        // Row 150 lies between two horizontal lines, so silver in it can come only from a vertical
        // one. Multiples of 19 up to 837 are 44 lines, the last at 44 × 19 = 836.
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
        // The period is 1000 / f in milliseconds: 1000 / 440 = 2.2727 is shown with three decimals
        // as 2,273, while trailing zeros are dropped, so 25000 Hz gives 0,04.
        QTest::newRow("440") << 440.0 << "f = 440 Hz   T = 2,273 ms";
        QTest::newRow("1000") << 1000.0 << "f = 1000 Hz   T = 1 ms";
        QTest::newRow("25000") << 25000.0 << "f = 25000 Hz   T = 0,04 ms";
        QTest::newRow("1") << 1.0 << "f = 1 Hz   T = 1000 ms";
    }
    void plotCaption()
    {
        QFETCH(double, frequency);
        QFETCH(QString, caption);
        // Remembers the default locale; it is put back before the comparison, since a failing
        // check would return and leave German set for the later tests.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString text = PlotCaption(frequency);
        QLocale::setDefault(previous);
        QCOMPARE(text, caption);
    }

    void warningAbove8000Hz()
    {
        // The cut-out lies to the right of the caption, so 8000 Hz can look exactly like a frame
        // without a frequency although its caption differs.
        auto warningArea = [](long double f) {
            QImage image(839, 197, QImage::Format_RGB32);
            DrawPlotFrame(image, f);
            return image.copy(300, 3, 200, 14);
        };
        const QImage none = warningArea(0);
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
        // The curve should reach 30 rows either side of the axis at amplitude 50 and 60 at
        // amplitude 100. The square swings equally both ways, so turning it over with -4 leaves
        // the same two limits.
        QTest::newRow("start values") << 4 << 50 << Shape::Sine << 98 - 30 << 98 + 30;
        QTest::newRow("full amplitude") << 4 << 100 << Shape::Sine << 98 - 60 << 98 + 60;
        QTest::newRow("amplitude 0") << 4 << 0 << Shape::Sine << 98 << 98;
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
        DrawWaveform(image, 440, {10, vertical, amplitude, shape, &kZero});
        // Both start outside the image, so any curve pixel replaces them. The axis row is skipped
        // because it is black as well, and the outline lies outside the loops.
        int highest = 197, lowest = -1;
        for (int x = 1; x < 838; ++x)
            for (int y = 25; y < 196; ++y) // below the caption
                if (image.pixel(x, y) == qRgb(0, 0, 0) && y != 98) {
                    highest = std::min(highest, y);
                    lowest = std::max(lowest, y);
                }
        // With amplitude 0 the whole curve lies on the axis row, which the search skips, so lowest
        // keeps its -1.
        if (top == bottom) {
            QCOMPARE(lowest, -1);
        } else {
            QCOMPARE(highest, top);
            QCOMPARE(lowest, bottom);
        }
        // The buffer holds at least one sample more than the image has columns, 840 for a width of
        // 839, and its values are the plain scaled samples, untouched by amplitude and vertical
        // scale.
        QVERIFY(PlotSamples.size() >= 840);
        QCOMPARE(double(PlotSamples[0]), double(ScaledSample(shape, kZero, 0)));
    }

    void plotOverflowDrawsNothing()
    {
        QImage image(100, 50, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY_THROWS_EXCEPTION(OverflowError,
                                 DrawWaveform(image, 440, {10, 400000000, 50, Shape::Sine, &kZero}));
        // The pixel is still red, so the overflow was raised before the background was painted
        // over the image.
        QCOMPARE(image.pixel(50, 25), qRgb(255, 0, 0));
        QImage wide(3000, 50, QImage::Format_RGB32);
        DrawWaveform(wide, 440, {10, 4, 50, Shape::Sine, &kZero});
        QVERIFY(PlotSamples.size() >= 3001);
    }

    // Saved files against an independent computation, every shape, low,
    // middle and top frequencies, lengths 0, 1 and 1000.
    void savedFilesAreTheFormula_data()
    {
        QTest::addColumn<ShapeButton>("button");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("refShape");
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("duration");
        const struct {
            ShapeButton button;
            const char *word;
            int shape;
            Weights weights;
        } shapes[] = {{ShapeButton::Sinus, "sinus", 0, kZero},
                      {ShapeButton::Zahn, "saegezahn", 1, kZero},
                      {ShapeButton::Rechteck, "rechteck", 2, kZero},
                      {ShapeButton::Orgel, "orgel", 3, kOrgel},
                      {ShapeButton::Extrem, "oberterz", 3, kExtrem}};
        for (const auto &s : shapes)
            for (double f : {1.0, 440.0, 25000.0})
                for (int d : {0, 1, 1000})
                    QTest::addRow("%s %g Hz, %d", s.word, f, d)
                        << s.button << s.word << s.shape << s.weights << f << d;
    }
    void savedFilesAreTheFormula()
    {
        QFETCH(ShapeButton, button);
        QFETCH(QString, word);
        QFETCH(int, refShape);
        QFETCH(Weights, weights);
        QFETCH(double, frequency);
        QFETCH(int, duration);
        // The overtone buttons take their weights from this global, so it must be set before
        // rendering.
        PartialWeights = weights;
        Controls c;
        c.shape = button;
        SaveRequested = true;
        const QString name = ProgramFolder() + word + QString::number(frequency) + "hz.wav";
        // Rows with the same tone and frequency share one file name, so an earlier row's file
        // would otherwise pass for this one's.
        QFile::remove(name);
        RenderAndPlayTone(c, duration, frequency);
        QCOMPARE(c.drawn, QList<long double>{frequency});
        // A tone of length 0 is still drawn, but it is neither played nor saved, even though
        // saving was requested.
        if (duration == 0) {
            QVERIFY(output.plays.empty());
            QVERIFY(!QFile::exists(name));
            return;
        }
        // A duration unit is 441 frames, or 10 ms at 44100 frames per second, so 1000 units make
        // ten seconds.
        const QByteArray expected = ref::Image(duration * 441, [&](int32_t i) {
            return ref::Sample(refShape, weights, (long double)i * frequency) * 8;
        });
        QCOMPARE(output.plays.size(), size_t(1));
        QVERIFY(output.plays[0].image == expected);
        QVERIFY(ReadFile(name) == expected);
        QCOMPARE(sink.infos, QStringList{"Gespeichert:\r" + name});
    }

    void repeatsWhileContinuousAndNothingMoved_data()
    {
        QTest::addColumn<QString>("change"); // what happens during the third play
        QTest::addColumn<int>("plays");
        QTest::addColumn<bool>("saved");
        QTest::newRow("dauernd unticked: saves") << "untick" << 3 << true;
        QTest::newRow("frequency slider moved") << "frequency" << 3 << false;
        QTest::newRow("amplitude slider moved") << "amplitude" << 3 << false;
        QTest::newRow("step width set") << "step" << 3 << false;
    }
    void repeatsWhileContinuousAndNothingMoved()
    {
        QFETCH(QString, change);
        QFETCH(int, plays);
        QFETCH(bool, saved);
        Controls c;
        c.dauernd = true;
        SaveRequested = true;
        // The count passed in starts at 0, so 2 is the third play. The change comes while that
        // play is running and must stop the loop before a fourth.
        output.during = [&](int n) {
            if (n != 2)
                return;
            c.dauernd = change != "untick" && c.dauernd;
            if (change == "frequency")
                c.position += 1;
            if (change == "amplitude")
                c.amplitude -= 1;
            if (change == "step")
                c.step = 1;
        };
        QFile::remove(ProgramFolder() + "sinus440hz.wav");
        RenderAndPlayTone(c, 2, 440);
        QCOMPARE(int(output.plays.size()), plays);
        // All four changes end the repeats, but the file is written only when continuous play was
        // switched off; a moved slider or a step width leaves the request unfulfilled.
        QCOMPARE(QFile::exists(ProgramFolder() + "sinus440hz.wav"), saved);
        QCOMPARE(output.plays.front().image, output.plays.back().image); // rendered once, replayed
    }

    void stepIndicatorColour()
    {
        Controls c;
        c.colour = 256;
        PlayGeneratorTone(c, 0, 440);
        // Each call moves the colour one stage on: 256 becomes 255, 255 becomes white, and white
        // stays white.
        QCOMPARE(c.colour, 255);
        PlayGeneratorTone(c, 0, 440);
        QCOMPARE(c.colour, kWhite);
        PlayGeneratorTone(c, 0, 440);
        QCOMPARE(c.colour, kWhite);
    }

    void unwritableFolderReportsAndGoesOn()
    {
        const UnwritableFolder unwritable;
        services.setFolders(unwritable.path());
        Controls c;
        SaveRequested = true;
        RenderAndPlayTone(c, 1, 440);
        // The usable folder is set again before the checks, so a failing check cannot leave the
        // later tests with the unwritable one.
        services.setFolders(folderPath);
        QCOMPARE(output.plays.size(), size_t(1));
        QCOMPARE(sink.infos, QStringList{unwritable.path() + "/sinus440hz.wav\rkonnte nicht geschrieben "
                                                                       "werden.\rKopieren Sie dieses (kleine) "
                                                                       "Programm in \"Eigene Dateien\"!"});
    }

    void chordIsWrittenAndPlayedOnce()
    {
        // Unlike a single tone, a chord of length 0 is still played once, as a bare header without
        // samples.
        PlayChord(*std::make_unique<Controls>(), 0, {294.2L, 0, 0, 0, 0, 0, 0, 0});
        QCOMPARE(output.plays.size(), size_t(1));
        QCOMPARE(output.plays[0].image, ref::Header(0));

        PartialWeights = kOrgel;
        Controls c;
        c.shape = ShapeButton::Orgel;
        const std::array<long double, 8> f{294.2L, 352, 440, 0, 0, 0, 0, 0};
        PlayChord(c, 3, f);
        // The plot gets the first voice alone, not the whole chord.
        QCOMPARE(c.drawn.back(), 294.2L);
        // The voices are summed without the factor 8 that a single tone gets, since each is
        // already an eighth of full scale; the sum then has to fit 16 bits.
        const QByteArray expected = ref::Image(3 * 441, [&](int32_t i) {
            int64_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += ref::Sample(3, kOrgel, f[k] * (long double)i);
            return ref::Check16(sum);
        });
        QVERIFY(output.plays.back().image == expected);
        QVERIFY(ReadFile(ProgramFolder() + "test.wav") == expected);

        // A first voice of 0 ends the chord at once, so the 440 Hz is not heard and the file holds
        // 2 × 441 = 882 silent frames.
        PlayChord(c, 2, {0, 440, 0, 0, 0, 0, 0, 0});
        QCOMPARE(ReadFile(ProgramFolder() + "test.wav"), ref::Image(882, [](int32_t) { return 0; }));
    }

    void chordFileErrorAfterPlaying()
    {
        const UnwritableFolder unwritable;
        services.setFolders(unwritable.path());
        Controls c;
        try {
            // A chord passes a failed write on as an exception, where a single tone only reports
            // it. The play counted at the end shows that the sound came first.
            PlayChord(c, 1, {440, 0, 0, 0, 0, 0, 0, 0});
            QFAIL("no error");
        } catch (const FileCreateError &e) {
            QCOMPARE(e.message(), "Datei " + unwritable.path() + "/test.wav kann nicht erstellt werden");
        }
        services.setFolders(folderPath);
        QCOMPARE(output.plays.size(), size_t(1));
    }
};

// Drawing text into a QImage needs a GUI application object, which QTEST_MAIN sets up and the
// guiless and appless variants do not.
QTEST_MAIN(TestGenerator)
#include "tst_generator.moc"
