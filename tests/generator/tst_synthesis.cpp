// The generator's samples: the shapes, the overtone weights, chords, and the
// fast renderer and sample against the plain formula.

#include "widgets/qtext.h"
#include "generator/synthesis.h"
#include "kit/reference.h"
#include "base/errors.h"

#include <QTest>

// Pins sample values at fixed edge cases, the rules for chord sums and 16-bit range, and long runs
// in which the fast paths must equal a slower reference exactly, not nearly. Arguments x are
// phases in units where 44100 is one period, so frame i of a tone of f Hz has x = i * f. Data rows
// feed the test of the same name through QFETCH, which is why Shape and Weights are declared as
// metatypes. Single tones are checked against ref::Sample, chords against ChordSample, which
// chordSample checks by itself.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(Weights)

namespace {

// ref::Sample takes the shape as a plain int, so this cast relies on the enumerators being
// numbered as the reference numbers them; the tone tests write those numbers out as 0 sine, 1
// sawtooth, 2 square, 3 overtone. Reordering Shape would compare unlike shapes.
int RefShape(Shape s) { return int(s); }

} // namespace

// The class holds no state: each test builds its own weights and buffers, so none depends on
// another having run.
class TestSynthesis : public QObject {
    Q_OBJECT

private slots:
    // Most rows sit where rounding or wrapping decides the result. The square depends on x / 22050
    // rounded to a whole number: even gives -4000, odd gives 4000.
    void shapeEdgeValues_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("sample");
        QTest::newRow("sine 0") << Shape::Sine << 0.0 << 0;
        QTest::newRow("sine quarter") << Shape::Sine << 11025.0 << 4000;
        QTest::newRow("square 0") << Shape::Square << 0.0 << -4000;
        // 11025 / 22050 is exactly 0.5 and goes to 0, the even neighbour; rounding halves up would
        // give 1 and 4000.
        QTest::newRow("square tie 0.5") << Shape::Square << 11025.0 << -4000;
        QTest::newRow("square after tie") << Shape::Square << 11026.0 << 4000;
        // 1.5 goes to 2, again the even neighbour. Together with the 0.5 row this fixes
        // half-to-even: rounding halves down would pass there and fail here.
        QTest::newRow("square tie 1.5") << Shape::Square << 33075.0 << -4000;
        QTest::newRow("sawtooth 0") << Shape::Sawtooth << 0.0 << 4000;
        QTest::newRow("sawtooth 1") << Shape::Sawtooth << 22050.0 << 0;
        // The ramp falls from 1 to -1 over one period: 33075 / 22050 = 1.5, and 4000 * (1 - 1.5) =
        // -2000. At 2 it has jumped back to the top.
        QTest::newRow("sawtooth 1.5") << Shape::Sawtooth << 33075.0 << -2000;
        QTest::newRow("sawtooth 2") << Shape::Sawtooth << 44100.0 << 4000;
    }
    void shapeEdgeValues()
    {
        QFETCH(Shape, shape);
        QFETCH(double, x);
        QFETCH(int, sample);
        QCOMPARE(int(GeneratorSample(shape, ref::kSineWeights, x)), sample);
        // The factor 8 takes the peak of 4000 to 32000, just inside the 16-bit limit of 32767.
        QCOMPARE(int(ScaledSample(shape, ref::kSineWeights, x)), sample * 8);
    }

    // The argument here counts half periods, so 2 is the start of the next period and not the end
    // of the falling ramp, which would be -1.
    void sawtoothShape()
    {
        QCOMPARE(double(SawtoothShape(0)), 1.0);
        QCOMPARE(double(SawtoothShape(1)), 0.0);
        QCOMPARE(double(SawtoothShape(1.5L)), -0.5);
        QCOMPARE(double(SawtoothShape(2)), 1.0);
    }

    // A weight is percentage * 32000 / total, cut to a whole number, where the total is 100 for
    // the fundamental plus the six percentages. With all six at 0 the fundamental keeps the full
    // 32000.
    void overtoneWeights_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<QStringList>("textsAfter");
        QTest::newRow("all 0: the sine") << QStringList{"0", "0", "0", "0", "0", "0"} << ref::kSineWeights
                                         << QStringList{"0", "0", "0", "0", "0", "0"};
        QTest::newRow("Orgel") << QStringList{"75", "50", "30", "15", "10", "5"} << ref::kOrgelWeights
                               << QStringList{"75", "50", "30", "15", "10", "5"};
        QTest::newRow("Extrem") << QStringList{"0", "0", "0", "0", "100", "0"} << ref::kExtremWeights
                                << QStringList{"0", "0", "0", "0", "100", "0"};
        // Only the 5 counts, so the total is 105: 100 * 32000 / 105 = 30476.19 becomes 30476 and 5
        // * 32000 / 105 = 1523.8 becomes 1523. The accepted text keeps its plus sign.
        QTest::newRow("letters, decimals, empty, too big count as 0")
            << QStringList{"0", "abc", "1.5", "", "4294967296", "+5"} << Weights{30476, 0, 0, 0, 0, 0, 1523}
            << QStringList{"0", "0", "0", "0", "0", "+5"};
        // The total shrinks to 50, so the fundamental doubles to 100 * 32000 / 50 = 64000 and the
        // first overtone is -50 * 32000 / 50 = -32000.
        QTest::newRow("-50") << QStringList{"-50", "0", "0", "0", "0", "0"}
                             << Weights{64000, -32000, 0, 0, 0, 0, 0} << QStringList{"-50", "0", "0", "0", "0", "0"};
        // The total is -100, which turns the overtone positive: -200 * 32000 / -100 = 64000. The
        // fundamental is expected as 0 here, not as the -32000 that the same division would give.
        QTest::newRow("-200: negative total") << QStringList{"-200", "0", "0", "0", "0", "0"}
                                              << Weights{0, 64000, 0, 0, 0, 0, 0}
                                              << QStringList{"-200", "0", "0", "0", "0", "0"};
    }
    void overtoneWeights()
    {
        QFETCH(QStringList, texts);
        QFETCH(Weights, weights);
        QFETCH(QStringList, textsAfter);
        std::array<std::string, 6> t;
        for (size_t k = 0; k < 6; ++k)
            t[k] = S(texts[qsizetype(k)]);
        Weights w{};
        ReadOvertoneWeights(t, w);
        QCOMPARE(w, weights);
        // The texts are checked too, because ReadOvertoneWeights replaces each one it does not
        // accept with "0" in the array it was given.
        QCOMPARE(QTexts({t.begin(), t.end()}), textsAfter);
    }

    void overtoneWeightErrors_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("message");
        // 100 - 100 leaves nothing to divide by.
        QTest::newRow("-100: total 0") << "-100" << "Division durch Null";
        // 67109 is the smallest percentage whose product leaves 32 bits: 67109 * 32000 =
        // 2147488000 is above 2147483647, while 67108 * 32000 = 2147456000 still fits.
        QTest::newRow("67109: product overflows") << "67109" << "Integerüberlauf";
        // Adding the fundamental's 100 gives 2147483700, already above 2147483647 before any
        // multiplication.
        QTest::newRow("sum overflows") << "2147483600" << "Integerüberlauf";
    }
    void overtoneWeightErrors()
    {
        QFETCH(QString, first);
        QFETCH(QString, message);
        std::array<std::string, 6> t{S(first), "0", "0", "0", "0", "0"};
        Weights w{};
        try {
            ReadOvertoneWeights(t, w);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(Q(e.message()), message);
        }
    }

    void overtoneAtZeroIsTheSine()
    {
        // The step of 97.25 does not divide the period, so the four and a half periods covered are
        // sampled at differing phases, fractions included.
        for (long double x = 0; x < 200000; x += 97.25L)
            QCOMPARE(GeneratorSample(Shape::Overtone, ref::kSineWeights, x), GeneratorSample(Shape::Sine, ref::kSineWeights, x));
    }

    void negativePercentagePeaksBeyondTheScaledRange()
    {
        const Weights w{64000, -32000, 0, 0, 0, 0, 0};
        // At a quarter period the fundamental is at its peak and the first overtone crosses zero,
        // leaving 64000 / 8 = 8000, twice the usual peak.
        QCOMPARE(int(GeneratorSample(Shape::Overtone, w, 11025)), 8000);
        // 8 * 8000 = 64000 does not fit 16 bits, so the scaling must raise and not wrap.
        QVERIFY_THROWS_EXCEPTION(RangeError, ScaledSample(Shape::Overtone, w, 11025));
        // Near the start of the period the two terms almost cancel, about 569 against 568, so the
        // same weights scale without an error.
        QCOMPARE(int(ScaledSample(Shape::Overtone, w, 500)), 8 * int(GeneratorSample(Shape::Overtone, w, 500)));
    }

    void chordSample()
    {
        // With a fundamental of weight 3 200 000 a sample at a quarter
        // period is out of range: it shows whether an argument was evaluated.
        const Weights loud{3200000, 0, 0, 0, 0, 0, 0};
        // x is half a period, where the sine crosses zero and even the loud weights stay in range;
        // y is the quarter period, where 3200000 / 8 = 400000 does not.
        const long double x = 22050, y = 11025;
        QVERIFY_THROWS_EXCEPTION(RangeError, GeneratorSample(Shape::Overtone, loud, y));
        // The first 0 ends the chord: two voices are summed, and the y behind the 0 must not be
        // evaluated, or this line would raise.
        QCOMPARE(int(ChordSample(Shape::Overtone, loud, {x, x, 0, y, 0, 0, 0, 0})),
                 2 * GeneratorSample(Shape::Overtone, loud, x));
        // A leading 0 means silence, whatever follows it.
        QCOMPARE(int(ChordSample(Shape::Overtone, loud, {0, y, y, y, y, y, y, y})), 0);
        // With no 0 among them all eight voices count: 8 * -4000 = -32000.
        QCOMPARE(int(ChordSample(Shape::Square, ref::kSineWeights, {1, 2, 3, 4, 5, 6, 7, 8})), -32000);
        // Five samples of 8000 leave the 16-bit range.
        const Weights strong{64000, -32000, 0, 0, 0, 0, 0};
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
        QTest::newRow("sine 440 long") << Shape::Sine << ref::kSineWeights << 440.0 << 441000;
        QTest::newRow("sine 25000 long") << Shape::Sine << ref::kSineWeights << 25000.0 << 441000;
        QTest::newRow("Orgel 440 long") << Shape::Overtone << ref::kOrgelWeights << 440.0 << 441000;
        QTest::newRow("Orgel 24980 long") << Shape::Overtone << ref::kOrgelWeights << 24980.0 << 441000;
        QTest::newRow("Orgel 1") << Shape::Overtone << ref::kOrgelWeights << 1.0 << 44100;
        QTest::newRow("Extrem 3336") << Shape::Overtone << ref::kExtremWeights << 3336.0 << 100000;
        // Half-integer values: sin(π/6) × 8 / 8 is a tie at every 44100/f-th step.
        QTest::newRow("ties") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8} << 5.0 << 441000;
        QTest::newRow("odd weights") << Shape::Overtone << Weights{12345, 3, 0, -5, 777, 1, 2} << 7.0 << 441000;
        QTest::newRow("Orgel 294.2 long: rotation path") << Shape::Overtone << ref::kOrgelWeights << 294.2 << 441000;
        QTest::newRow("sine 470.8 long") << Shape::Sine << ref::kSineWeights << 470.8 << 441000;
        // 6.125 Hz reaches x = 3675 (sin = 1/2) and its repeats: ties on the rotation path.
        QTest::newRow("ties, fractional frequency") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8} << 6.125
                                                    << 441000;
        QTest::newRow("Orgel 1 long: a period of 44100") << Shape::Overtone << ref::kOrgelWeights << 1.0 << 441000;
        QTest::newRow("Orgel 0") << Shape::Overtone << ref::kOrgelWeights << 0.0 << 1000;
        // 13 Hz needs about 3392 frames for one cycle, so the rendering stops inside the first
        // one.
        QTest::newRow("Orgel shorter than a period") << Shape::Overtone << ref::kOrgelWeights << 13.0 << 3000;
        QTest::newRow("sawtooth 441") << Shape::Sawtooth << ref::kSineWeights << 441.0 << 4410;
        QTest::newRow("sawtooth 24989 long") << Shape::Sawtooth << ref::kSineWeights << 24989.0 << 441000;
        QTest::newRow("square 441") << Shape::Square << ref::kSineWeights << 441.0 << 4410;
        QTest::newRow("square 24989 long") << Shape::Square << ref::kSineWeights << 24989.0 << 441000;
        QTest::newRow("square 2: ties") << Shape::Square << ref::kSineWeights << 2.0 << 441000;
        QTest::newRow("sawtooth 1 long") << Shape::Sawtooth << ref::kSineWeights << 1.0 << 441000;
        QTest::newRow("sawtooth 25000 long") << Shape::Sawtooth << ref::kSineWeights << 25000.0 << 441000;
        // At 1 Hz x is the frame number itself, so frames 11025 and 33075 land exactly on the
        // square's halfway points.
        QTest::newRow("square 1 long") << Shape::Square << ref::kSineWeights << 1.0 << 441000;
        QTest::newRow("square 25000 long") << Shape::Square << ref::kSineWeights << 25000.0 << 441000;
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
            // The phase is multiplied out afresh for each frame and not added up, so the reference
            // gathers no rounding error over 441000 frames.
            const long double x = static_cast<long double>(i) * static_cast<long double>(frequency);
            // Kept in 64 bits, so that a value too large for 16 bits shows as a difference and
            // cannot wrap into a false match.
            const int64_t plain = ref::Sample(RefShape(shape), weights, x) * 8;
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
        QTest::newRow("Orgel, chord tone 294.2") << Shape::Overtone << ref::kOrgelWeights << 294.2 << 0.0;
        QTest::newRow("Orgel, plot column of 440 Hz") << Shape::Overtone << ref::kOrgelWeights << 550.0 << 0.0;
        QTest::newRow("Orgel, odd fraction") << Shape::Overtone << ref::kOrgelWeights << 12345.678 << 0.5;
        QTest::newRow("sine, 470.8") << Shape::Sine << ref::kSineWeights << 470.8 << 0.0;
        // After an offset of 1e12 the argument spans millions of periods, so a reduction to one
        // period that loses precision would show.
        QTest::newRow("sine, far out") << Shape::Sine << ref::kSineWeights << 1.0 << 1e12;
        // The step is a whole period, so each argument has the phase of 3675, a twelfth of a
        // period, where the sine is 1/2.
        QTest::newRow("ties at π/6, period by period") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8}
                                                         << 44100.0 << 3675.0;
        QTest::newRow("ties, far out") << Shape::Overtone << Weights{8, 24, 8, 40, 8, 8, 8} << 44100.0
                                       << 3675.0 + 44100.0 * 1e8;
        QTest::newRow("sawtooth") << Shape::Sawtooth << ref::kSineWeights << 294.2 << 0.0;
        // Steps of a quarter period make every second argument a halfway point of the square.
        QTest::newRow("square") << Shape::Square << ref::kSineWeights << 11025.0 << 0.0;
    }
    void fastSampleIsThePlainFormula()
    {
        QFETCH(Shape, shape);
        QFETCH(Weights, weights);
        QFETCH(double, step);
        QFETCH(double, offset);
        for (int i = 0; i < 200000; ++i) {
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
        QTest::newRow("Orgel, four voices") << ref::kOrgelWeights << QList<double>{294.2, 393.5, 470.8, 658} << 88200;
        // The 1000 Hz behind the 0 must stay silent, and the repeated 275 must count twice.
        QTest::newRow("equal neighbours, then a zero")
            << ref::kOrgelWeights << QList<double>{275, 275, 440, 0, 1000} << 20000;
        QTest::newRow("ties") << Weights{8, 24, 8, 40, 8, 8, 8} << QList<double>{6.125, 12.25, 5} << 100000;
        QTest::newRow("silent") << ref::kOrgelWeights << QList<double>{0, 440} << 1000;
        // 393.5 Hz returns to phase 0 only after 88200 frames, two seconds; 180000 frames run past
        // two such periods.
        QTest::newRow("half hertz: periods of 88 200 frames") << ref::kOrgelWeights << QList<double>{393.5, 588.5}
                                                               << 180000;
    }
    void fastChordIsThePlainFormula()
    {
        QFETCH(Weights, weights);
        QFETCH(QList<double>, voices);
        QFETCH(int, frames);
        std::array<long double, 8> f{};
        // 294.2 and 470.8 have no exact binary form, and widening the double would keep its
        // coarser rounding. The long double literals give the nearest value; the other voices in
        // the rows are exact as doubles.
        for (int k = 0; k < voices.size(); ++k)
            f[k] = voices[k] == 294.2 ? 294.2L : voices[k] == 470.8 ? 470.8L : (long double)voices[k];
        std::vector<int16_t> fast(frames);
        RenderChordSamples(Shape::Overtone, weights, f, frames, fast.data());
        for (int i = 0; i < frames; ++i) {
            std::array<long double, 8> p;
            for (int k = 0; k < 8; ++k)
                p[k] = f[k] * (long double)i;
            // Voices not listed stay 0 in f and so end the chord here too. At frame 0 all phases
            // are 0 and the chord is silent.
            if (fast[i] != ChordSample(Shape::Overtone, weights, p))
                QFAIL(qPrintable(QStringLiteral("frame %1").arg(i)));
        }
    }

    void fastRendererRaisesWhereThePlainFormulaDoes()
    {
        const Weights loud{3200000, 0, 0, 0, 0, 0, 0};
        std::vector<int16_t> out(100);
        QVERIFY_THROWS_EXCEPTION(RangeError, RenderScaledSamples(Shape::Overtone, loud, 440, 100, out.data()));
        const Weights negative{64000, -32000, 0, 0, 0, 0, 0}; // passes GeneratorSample, fails the scaling
        QVERIFY_THROWS_EXCEPTION(RangeError,
                                 RenderScaledSamples(Shape::Overtone, negative, 440, 100, out.data()));
        // A chord's partial sum: four voices of 8000 reach 32 000, a fifth leaves the range.
        const std::array<long double, 8> four{11025, 11025, 11025, 11025, 0, 0, 0, 0};
        // A voice of 11025 Hz moves a quarter period per frame: frame 0 is silent and frame 1 is
        // at the peak, so two frames are enough.
        RenderChordSamples(Shape::Overtone, negative, four, 2, out.data());
        QCOMPARE(int(out[1]), 32000);
        std::array<long double, 8> five = four;
        five[4] = 11025;
        QVERIFY_THROWS_EXCEPTION(RangeError, RenderChordSamples(Shape::Overtone, negative, five, 2, out.data()));
    }

};

QTEST_APPLESS_MAIN(TestSynthesis)
#include "tst_synthesis.moc"
