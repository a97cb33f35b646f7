// The generator's playing side: rendering, repeating and saving tones and
// chords.

#include "generator/tone.h"
#include "kit/fixtures.h"
#include "kit/recordingoutput.h"
#include "kit/reference.h"
#include "base/errors.h"
#include "base/programfolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(ShapeButton)
Q_DECLARE_METATYPE(Weights)

namespace {

// The window as the tone loop sees it, with values a test sets.
struct Controls : GeneratorControls {
    int amplitude = 50, position = 5000, step = 0;
    bool dauernd = false;
    ShapeButton shape = ShapeButton::Sinus;
    int32_t colour = kWhite;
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

} // namespace

class TestTone : public QObject {
    Q_OBJECT
    TestServices services;
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    const QString folderPath = services.folder();

private slots:
    void init()
    {
        services.clearRecords();
        SaveRequested = false;
    }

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
        } shapes[] = {{ShapeButton::Sinus, "sinus", 0, ref::kSineWeights},
                      {ShapeButton::Zahn, "saegezahn", 1, ref::kSineWeights},
                      {ShapeButton::Rechteck, "rechteck", 2, ref::kSineWeights},
                      {ShapeButton::Orgel, "orgel", 3, ref::kOrgelWeights},
                      {ShapeButton::Extrem, "oberterz", 3, ref::kExtremWeights}};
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
        PartialWeights = weights;
        Controls c;
        c.shape = button;
        SaveRequested = true;
        const QString name = ProgramFolder() + word + QString::number(frequency) + "hz.wav";
        QFile::remove(name);
        RenderAndPlayTone(c, duration, frequency);
        QCOMPARE(c.drawn, QList<long double>{frequency});
        if (duration == 0) {
            QVERIFY(output.plays.empty());
            QVERIFY(!QFile::exists(name));
            return;
        }
        const QByteArray expected = ref::Image(duration * 441, [&](int32_t i) {
            return ref::Sample(refShape, weights, (long double)i * frequency) * 8;
        });
        QCOMPARE(output.plays.size(), size_t(1));
        QVERIFY(output.plays[0].image == expected);
        QVERIFY(ReadWholeFile(name) == expected);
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
        QCOMPARE(QFile::exists(ProgramFolder() + "sinus440hz.wav"), saved);
        QCOMPARE(output.plays.front().image, output.plays.back().image); // rendered once, replayed
    }

    void stepIndicatorColour()
    {
        Controls c;
        c.colour = 256;
        PlayGeneratorTone(c, 0, 440);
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
        services.setFolders(folderPath);
        QCOMPARE(output.plays.size(), size_t(1));
        QCOMPARE(sink.infos, QStringList{unwritable.path() + "/sinus440hz.wav\rkonnte nicht geschrieben "
                                                                       "werden.\rKopieren Sie dieses (kleine) "
                                                                       "Programm in \"Eigene Dateien\"!"});
    }

    void chordIsWrittenAndPlayedOnce()
    {
        PlayChord(*std::make_unique<Controls>(), 0, {294.2L, 0, 0, 0, 0, 0, 0, 0});
        QCOMPARE(output.plays.size(), size_t(1));
        QCOMPARE(output.plays[0].image, ref::Header(0));

        PartialWeights = ref::kOrgelWeights;
        Controls c;
        c.shape = ShapeButton::Orgel;
        const std::array<long double, 8> f{294.2L, 352, 440, 0, 0, 0, 0, 0};
        PlayChord(c, 3, f);
        QCOMPARE(c.drawn.back(), 294.2L);
        const QByteArray expected = ref::Image(3 * 441, [&](int32_t i) {
            int64_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += ref::Sample(3, ref::kOrgelWeights, f[k] * (long double)i);
            return ref::Check16(sum);
        });
        QVERIFY(output.plays.back().image == expected);
        QVERIFY(ReadWholeFile(ProgramFolder() + "test.wav") == expected);

        PlayChord(c, 2, {0, 440, 0, 0, 0, 0, 0, 0});
        QCOMPARE(ReadWholeFile(ProgramFolder() + "test.wav"), ref::Image(882, [](int32_t) { return 0; }));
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
            QCOMPARE(e.message(), "Datei " + unwritable.path() + "/test.wav kann nicht erstellt werden");
        }
        services.setFolders(folderPath);
        QCOMPARE(output.plays.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestTone)
#include "tst_tone.moc"
