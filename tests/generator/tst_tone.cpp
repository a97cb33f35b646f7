// The generator's playing side: rendering, repeating and handing over tones
// for saving, and chords.

#include "generator/tone.h"
#include "kit/fixtures.h"
#include "kit/recordingoutput.h"
#include "kit/reference.h"
#include "base/errors.h"
#include "base/programfolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs the tone and chord players against a faked window and a recording output, then compares
// whole WAV images byte by byte with reference ones. Controls supplies the slider values and keeps
// what the player draws and saves; the output keeps each image played and can run a hook during a
// play, which is how a test acts in the middle of a tone. Overtone weights reach the player
// through the global PartialWeights, so a test that uses them sets it before the call.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(Weights)

namespace {

// The window as the tone loop sees it, with values a test sets.
struct Controls : GeneratorControls {
    // Position 5000 is 440 Hz on the frequency scale. With dauernd off and step 0, an unchanged
    // Controls gives a single tone that neither repeats nor steps.
    int amplitude = 50, position = 5000, step = 0;
    bool dauernd = false;
    Shape chosen = Shape::Sine;
    bool saving = false;
    int32_t colour = kWhite;
    QList<long double> drawn;
    QList<std::pair<QByteArray, long double>> saved;
    int amplitudePosition() const override { return amplitude; }
    int frequencyPosition() const override { return position; }
    int32_t stepWidth() const override { return step; }
    bool continuous() const override { return dauernd; }
    Shape shape() const override { return chosen; }
    int32_t stepColour() const override { return colour; }
    void setStepColour(int32_t c) override { colour = c; }
    void drawWaveform(long double f) override { drawn << f; }
    bool saveRequested() const override { return saving; }
    void saveTone(const WaveImage &image, long double f) override
    {
        // The image is kept as bytes, so it can be compared after the call that handed it over has
        // returned.
        saved.append({BytesOf(image), f});
    }
};

} // namespace

// One TestServices serves all tests of the class, so records and folders changed by one test would
// be seen by the next unless they are reset.
class TestTone : public QObject {
    Q_OBJECT
    TestServices services;
    // These references and folderPath are set up from services, so services must stay declared
    // before them: members are initialised in the order of declaration.
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    const QString folderPath = services.folder();

private slots:
    // Runs before each data row as well as each test, so counts such as one play start from zero.
    void init()
    {
        services.clearRecords();
    }

    void tonesAreTheFormula_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("refShape");
        QTest::addColumn<Weights>("weights");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("duration");
        const struct {
            Shape shape;
            const char *name;
            int ref;
            Weights weights;
        } shapes[] = {{Shape::Sine, "sine", 0, ref::kSineWeights},
                      {Shape::Sawtooth, "sawtooth", 1, ref::kSineWeights},
                      {Shape::Square, "square", 2, ref::kSineWeights},
                      {Shape::Overtone, "orgel", 3, ref::kOrgelWeights},
                      {Shape::Overtone, "extrem", 3, ref::kExtremWeights}};
        // Five shapes, three frequencies and three durations make 45 rows.
        for (const auto &s : shapes)
            for (double f : {1.0, 440.0, 25000.0})
                for (int d : {0, 1, 1000})
                    QTest::addRow("%s %g Hz, %d", s.name, f, d) << s.shape << s.ref << s.weights << f << d;
    }
    void tonesAreTheFormula()
    {
        QFETCH(Shape, shape);
        QFETCH(int, refShape);
        QFETCH(Weights, weights);
        QFETCH(double, frequency);
        QFETCH(int, duration);
        // Set for every row, so the weights of an earlier overtone row cannot carry over.
        PartialWeights = weights;
        Controls c;
        c.chosen = shape;
        c.saving = true;
        RenderAndPlayTone(c, duration, frequency);
        QCOMPARE(c.drawn, QList<long double>{frequency});
        // A duration of 0 still draws the waveform, checked above, but plays and saves nothing
        // even though saving is requested.
        if (duration == 0) {
            QVERIFY(output.plays.empty());
            QVERIFY(c.saved.isEmpty());
            return;
        }
        // One unit of duration is 441 frames, 10 ms at 44100 Hz, so 1000 gives 441000 frames.
        const QByteArray expected = ref::Image(duration * 441, [&](int32_t i) {
            return ref::Sample(refShape, weights, (long double)i * frequency) * 8;
        });
        QCOMPARE(output.plays.size(), size_t(1));
        QVERIFY(output.plays[0].image == expected);
        QCOMPARE(c.saved.size(), 1);
        QVERIFY(c.saved[0].first == expected);
        QCOMPARE(c.saved[0].second, (long double)frequency);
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
        c.saving = true;
        output.during = [&](int n) {
            // Plays are counted from 0, so 2 is the third. The change made here is what ends the
            // repeating, which is why each row expects exactly three plays.
            if (n != 2)
                return;
            // Leaves the tick alone in the other rows, so that there the moved control by itself
            // must stop the tone.
            c.dauernd = change != "untick" && c.dauernd;
            if (change == "frequency")
                c.position += 1;
            if (change == "amplitude")
                c.amplitude -= 1;
            if (change == "step")
                c.step = 1;
        };
        RenderAndPlayTone(c, 2, 440);
        QCOMPARE(int(output.plays.size()), plays);
        // Saving is requested throughout, yet a moved control ends the tone without saving; only
        // unticking leads to it.
        QCOMPARE(c.saved.size(), saved ? 1 : 0);
        QCOMPARE(output.plays.front().image, output.plays.back().image); // rendered once, replayed
    }

    void stepIndicatorColour()
    {
        Controls c;
        c.colour = 256;
        // Duration 0 plays nothing, so only the colour changes: one call takes 256 to 255, the
        // next takes 255 to white, and white then stays.
        PlayGeneratorTone(c, 0, 440);
        QCOMPARE(c.colour, 255);
        PlayGeneratorTone(c, 0, 440);
        QCOMPARE(c.colour, kWhite);
        PlayGeneratorTone(c, 0, 440);
        QCOMPARE(c.colour, kWhite);
    }

    void chordIsWrittenAndPlayedOnce()
    {
        // Unlike a single tone, a chord of duration 0 is still played, as a bare header with no
        // frames. Dereferencing the pointer gives an object that can be modified and lives until
        // the statement ends.
        PlayChord(*std::make_unique<Controls>(), 0, {294.2L, 0, 0, 0, 0, 0, 0, 0});
        QCOMPARE(output.plays.size(), size_t(1));
        QCOMPARE(output.plays[0].image, ref::Header(0));

        PartialWeights = ref::kOrgelWeights;
        Controls c;
        c.chosen = Shape::Overtone;
        const std::array<long double, 8> f{294.2L, 352, 440, 0, 0, 0, 0, 0};
        PlayChord(c, 3, f);
        // Only the first voice's frequency stands for the chord in the drawing.
        QCOMPARE(c.drawn.back(), 294.2L);
        const QByteArray expected = ref::Image(3 * 441, [&](int32_t i) {
            int64_t sum = 0;
            // The voices are added without the factor 8 used for single tones, which leaves room
            // for their sum in 16 bits.
            for (int k = 0; k < 3; ++k)
                sum += ref::Sample(3, ref::kOrgelWeights, f[k] * (long double)i);
            return ref::Check16(sum);
        });
        QVERIFY(output.plays.back().image == expected);
        QVERIFY(ReadWholeFile(Q(ProgramFolder() + "test.wav")) == expected);

        PlayChord(c, 2, {0, 440, 0, 0, 0, 0, 0, 0});
        // The leading 0 silences the 440 Hz behind it. This chord is shorter than the last, 882
        // frames after 1323, so the match also shows that no old samples remain at the end of the
        // file.
        QCOMPARE(ReadWholeFile(Q(ProgramFolder() + "test.wav")), ref::Image(882, [](int32_t) { return 0; }));
    }

    void chordFileErrorAfterPlaying()
    {
        const UnwritableFolder unwritable;
        services.setFolders(unwritable.path());
        Controls c;
        try {
            PlayChord(c, 1, {440, 0, 0, 0, 0, 0, 0, 0});
            QFAIL("no error");
        } catch (const FileCreateError &e) {
            QCOMPARE(Q(e.message()), "Datei " + unwritable.path() + "/test.wav kann nicht erstellt werden");
        }
        // The usual folder is put back because later tests use the same services.
        services.setFolders(folderPath);
        // The chord was heard although its file could not be created.
        QCOMPARE(output.plays.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestTone)
#include "tst_tone.moc"
