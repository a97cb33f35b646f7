// quenlo-render against the windows: the test drives both and compares the
// files byte for byte: generator tones as "Als WAV-Datei speichern" saves
// them, grid tones and chords as the windows play them, tables cell by cell.

#include "ui/forms.h"
#include "ui/startwindow.h"
#include "generator/frequencyscale.h"
#include "generator/synthesis.h"
#include "generator/tone.h"
#include "ui/generatorwindow.h"
#include "kit/fixtures.h"
#include "kit/reference.h"
#include "kit/renderrun.h"
#include "ui/pitchgridwindow.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "base/programfolder.h"
#include "widgets/spinedit.h"
#include "widgets/stringgrid.h"
#include "render/render.h"
#include "sound/volume.h"
#include "sound/waveimage.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Cuts off the WAV header, whose length fields differ between a single tone and a joined file, so
// that the sound data of several images can be strung together and compared. An image shorter than
// the header gives an empty array.
QByteArray Frames(const QByteArray &image) { return image.mid(kHeaderSize); }


} // namespace

// Runs the same sound through a window and through Render(), which hands back exit status,
// standard output and error text. The window's side is either the file it saves or the images that
// the recording output collects in plays. QtTest calls init() and cleanup() around each data row,
// so a row starts with new windows.
class TestRenderWindows : public QObject {
    Q_OBJECT
    TestServices services;
    // Members are initialised in the order of their declaration, so services has to stand before
    // this reference into it.
    RecordingOutput &output = services.output;
    // Holds the files of the command line, apart from the program folder where the window saves
    // under the same names. The rows share it, and it is deleted together with the test object.
    QTemporaryDir cli;

    GeneratorLayout &generator() { return Form1tongenerator->ui; }

private slots:
    void init()
    {
        services.clearRecords();
        // The generator's globals as at program start.
        CurrentFrequency = 440;
        PartialWeights = Weights{};
        SaveRequested = false;
        // Comes last because the globals outlive the windows: a frequency or weight left by the
        // previous row would otherwise be in place when the new windows are built.
        CreateForms();
    }
    void cleanup()
    {
        // The sweep test's hook refers to local variables of a function that has returned by now,
        // so it is dropped before anything can call it again.
        output.during = nullptr;
        DestroyForms();
    }

    // Gives 27 rows: 5 shapes at 4 pitches, 2 further lengths and 5 single cases. The amplitude is
    // set in the window alone and is not passed to Render(), so the rows with 0, 30 and 100 expect
    // saved samples that do not depend on it.
    void generatorTonesAsTheWindowSavesThem_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("weights"); // typed into the overtone edits; empty: the preset
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("hundredths");
        QTest::addColumn<int>("amplitude");
        // 1 Hz, 440 Hz, the step above it (still 440 whole hertz) and 25 000 Hz.
        const struct {
            int position;
            const char *name;
        } pitches[] = {{0, "1 Hz"}, {5000, "440 Hz"}, {5001, "440 Hz at 5001"}, {10000, "25000 Hz"}};
        for (const char *shape : {"sinus", "saegezahn", "rechteck", "orgel", "extrem"})
            for (const auto &p : pitches)
                QTest::addRow("%s %s", shape, p.name) << shape << QString() << p.position << 50 << 50;
        // Lengths count hundredths of a second: 1 is 10 ms, 1000 is 10 s.
        for (int hundredths : {1, 1000})
            QTest::addRow("sinus 440 Hz, %d", hundredths) << "sinus" << QString() << 5000 << hundredths << 50;
        QTest::newRow("orgel at 5001, 10 s, amplitude 100") << "orgel" << QString() << 5001 << 1000 << 100;
        QTest::newRow("rechteck 25000 Hz, amplitude 0") << "rechteck" << QString() << 10000 << 50 << 0;
        QTest::newRow("own weights") << "orgel" << "10,20,30,40,50,60" << 5000 << 50 << 30;
        QTest::newRow("negative weight") << "orgel" << "0,0,-1,0,0,0" << 5001 << 50 << 50;
        QTest::newRow("one strong overtone") << "extrem" << "0,0,200,0,0,0" << 10000 << 100 << 50;
    }
    void generatorTonesAsTheWindowSavesThem()
    {
        QFETCH(QString, shape);
        QFETCH(QString, weights);
        QFETCH(int, position);
        QFETCH(int, hundredths);
        QFETCH(int, amplitude);
        GeneratorLayout &ui = generator();
        Form1->Button1->click();
        ui.Button4->click(); // "Erweitert": the shapes and the save button
        RadioButton *button = shape == "sinus"       ? ui.RBsinus
                              : shape == "saegezahn" ? ui.RBzahn
                              : shape == "rechteck"  ? ui.RBrechteck
                              : shape == "orgel"     ? ui.RBorgel
                                                     : ui.RBextrem;
        if (button->selected())
            ui.RBsinus->select(); // so that choosing it runs its handler (and its preset)
        button->select();
        // The weights are typed after the shape is chosen, because that choice brings its preset
        // with it. An empty string splits into one empty entry, so the isEmpty() check keeps the
        // loop from reading past it; a row with weights needs six numbers.
        const QStringList percentages = weights.split(',');
        if (!weights.isEmpty())
            for (int k = 0; k < 6; ++k)
                ui.Eoberton[k]->setText(percentages[k]);
        ui.TrackBar2->setPosition(position);
        ui.SEDauer->setValue(hundredths);
        ui.TrackBar1->setPosition(amplitude);
        ui.Button5->click();
        QVERIFY(services.sink.errors.isEmpty());
        // The window's message carries the path after its first carriage return, and fileName()
        // keeps the last part of it. Without a message, value(0) is empty, so the name is empty
        // too and the next check fails.
        const QString name = QFileInfo(services.sink.infos.value(0).section('\r', 1)).fileName();
        QVERIFY2(name.endsWith("hz.wav"), qPrintable(services.sink.infos.join('|')));
        const QByteArray saved = ReadWholeFile(Q(ProgramFolder()) + name);

        const QString file = cli.filePath(name);
        QStringList args{"tone", "--shape", shape, "--position", QString::number(position), "--length",
                         QString::number(hundredths), "-o", file};
        if (!weights.isEmpty())
            args << "--weights" << weights;
        QCOMPARE(Render(args).status, 0);
        QVERIFY(ReadWholeFile(file) == saved);
        // The frequency given in hertz names the same tone; without -o the
        // file has the window's name.
        const QString here = QDir::currentPath();
        // The renderer now picks the file name itself and writes to the current folder, so that
        // has to be the temporary one.
        QDir::setCurrent(cli.path());
        // Removes the file of the first run, so that the last comparison can only read what the
        // second run wrote.
        QFile::remove(name);
        // number() writes up to six significant digits, enough for 25 000 Hz to appear as 25000
        // and not in exponent form.
        args = QStringList{"tone", "--shape", shape, "--frequency", QString::number(double(FrequencyAt(position))),
                           "--length", QString::number(hundredths)};
        if (!weights.isEmpty())
            args << "--weights" << weights;
        const Run r = Render(args);
        // Goes back before the next check, which leaves the function on failure; later rows would
        // otherwise run in the temporary folder.
        QDir::setCurrent(here);
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY(ReadWholeFile(cli.filePath(name)) == saved);
    }

    // "typed" goes into the window's edit and "argument" to the command line. They differ only in
    // the decimal comma row, where 293.665 in the window must match 293,665 on the command line.
    void gridTonesAsTheWindowPlaysThem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("440, 1 s") << "440" << "440" << 1000;
        QTest::newRow("decimal comma") << "293.665" << "293,665" << 2000;
        QTest::newRow("decimal point, 10 s") << "19473.22" << "19473.22" << 10000;
        QTest::newRow("short") << "1000.5" << "1000.5" << 19;
        // A length of 0 still has to produce one recorded play and exit status 0.
        QTest::newRow("none") << "440" << "440" << 0;
        QTest::newRow("several pieces, periodic") << "440" << "440" << 13000;
        QTest::newRow("0 Hz plays silence") << "0" << "0" << 100;
        // The argument begins with a minus sign and yet has to be read as a frequency, not as an
        // option.
        QTest::newRow("below 0 Hz") << "-440.5" << "-440.5" << 100;
        QTest::newRow("the highest") << "22001" << "22001" << 100;
    }
    void gridTonesAsTheWindowPlaysThem()
    {
        QFETCH(QString, typed);
        QFETCH(QString, argument);
        QFETCH(int, milliseconds);
        PitchGridLayout &ui = Form1a->ui;
        Form1->Button2->click();
        // The length is set first, because Return in the frequency edit starts the play at once.
        ui.SpinEdit1->setValue(milliseconds);
        ui.EFrequenz->setText(typed);
        QTest::keyClick(ui.EFrequenz, Qt::Key_Return);
        QCOMPARE(output.plays.size(), size_t(1));
        // With "-" as the file name the WAV image arrives on standard output, header included, so
        // it can be compared with the played image as a whole.
        const Run r = Render({"grid", argument, "--length", QString::number(milliseconds), "-o", "-"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out == output.plays[0].image);
    }

    // The mode is the index in the combo box. The names vary on purpose between the caption and a
    // plain lower-case spelling, as in "dezimal-halb", and the command line has to take both.
    void tablesAsTheWindowShowsThem_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("reference"); // 0: the mode's own
        QTest::newRow("Halbtöne") << 0 << "Halbtöne" << 0;
        QTest::newRow("Viertelstöne, 442") << 1 << "viertelstoene" << 442;
        QTest::newRow("Dezimal Halb") << 2 << "dezimal-halb" << 0;
        QTest::newRow("Dezimal Viertel, 432") << 3 << "Dezimal Viertel" << 432;
        QTest::newRow("Dezimal  1/20") << 4 << "Dezimal  1/20" << 0;
    }
    void tablesAsTheWindowShowsThem()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(int, reference);
        PitchGridLayout &ui = Form1a->ui;
        ui.ComboBox1->setCurrentIndex(mode);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the signal is sent by hand to run the handler.
        emit ui.ComboBox1->activated(mode);
        QStringList args{"table", "--mode", name};
        if (reference != 0) {
            ui.SEKammerton->typeText(QString::number(reference));
            args << "--reference" << QString::number(reference);
        }
        for (const bool csv : {false, true}) {
            const Run r = Render(csv ? args + QStringList{"--csv"} : args);
            QCOMPARE(r.status, 0);
            // Skipping empty parts drops the empty string after the last line feed, which would
            // otherwise count as one row too many.
            const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
            StringGrid *g = ui.StringGrid1;
            QCOMPARE(lines.size(), g->rowCountAll());
            for (int row = 0; row < g->rowCountAll(); ++row) {
                const QStringList cells = lines[row].split(csv ? ',' : '\t');
                // Guards the index in the loop below. It also fails if a cell holds the separator,
                // since the split would then give more than 11 parts.
                QCOMPARE(cells.size(), 11);
                for (int c = 0; c < 11; ++c)
                    QCOMPARE(cells[c], g->cell(c, row));
            }
        }
    }

    // The loudspeaker test's chords, one after the other, and one chord of
    // them alone.
    void chordsAsTheLoudspeakerTestPlaysThem()
    {
        Form1->show();
        Form1->Button5->click();
        // The click returns only when the whole test has been played. Plays 0 and 7 are the
        // generator's tones around the chords, so the chords are 1 to 6.
        QCOMPARE(output.plays.size(), size_t(8));
        QByteArray chords;
        for (int k = 1; k <= 6; ++k)
            chords += Frames(output.plays[k].image);
        const Run all = Render({"speakertest", "-o", "-"});
        QCOMPARE(all.status, 0);
        QVERIFY(Frames(all.out) == chords);
        // The six chords last 150 + 50 + 100 + 150 + 50 + 200 = 700 hundredths of a second, with
        // 441 frames in each: 308 700 frames under a single header.
        QCOMPARE(all.out.left(kHeaderSize), ref::Header(700 * 441));
        const Run last = Render({"chord", "294.2,352,440,588.5", "--shape", "orgel", "--length", "200", "-o", "-"});
        QCOMPARE(last.status, 0);
        QVERIFY(last.out == output.plays[6].image);
        // Eight voices, the most a chord has, at the highest frequency.
        const Run eight = Render({"chord", "25000,1,2,3,4,5,6,7", "--length", "1", "-o", "-"});
        QCOMPARE(eight.status, 0);
        // One hundredth of a second is 441 frames of 4 bytes, so 1764 bytes follow the header.
        // Only the size is checked here.
        QCOMPARE(eight.out.size(), kHeaderSize + 441 * 4);
    }

    // A stepped sweep: the tones the generator plays with "dauernd" and a step width.
    void sweepAsTheWindowPlaysIt_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::newRow("up by 5 from 440 Hz") << 5000 << 5 << 6;
        QTest::newRow("over the top") << 9995 << 100 << 5;
        QTest::newRow("down by 3") << 3000 << -3 << 4;
        QTest::newRow("below the resolution") << 9990 << 1 << 5;
        QTest::newRow("below the resolution, down") << 9990 << -1 << 5;
    }
    // Lets the generator run its own loop, stops it after a known number of tones and expects the
    // joined sound data from one sweep command.
    void sweepAsTheWindowPlaysIt()
    {
        QFETCH(int, position);
        QFETCH(int, step);
        QFETCH(int, count);
        GeneratorLayout &ui = generator();
        Form1->Button1->click();
        ui.SEDauer->setValue(10);
        ui.TrackBar2->setPosition(position);
        ui.SETonschritt->setValue(step);
        // Drops whatever was played while the window was being set up, so that the count covers
        // the sweep alone.
        output.plays.clear();
        // Unticking "dauernd" plays once more (its handler is the play button's).
        output.during = [&](int n) {
            // n counts plays from 0. With a count of 6 the box is unticked during play 4, the
            // fifth tone, and the unticking adds the sixth. A row therefore needs a count of at
            // least 2, or the loop would not be stopped.
            if (n == count - 2)
                Later([&] { ui.CheckBox1->setTicked(false); });
        };
        ui.CheckBox1->setTicked(true); // "dauernd": the sweep runs
        // setTicked(true) comes back only after the loop has ended, so the record is complete
        // here.
        QCOMPARE(int(output.plays.size()), count);
        QByteArray tones;
        for (const RecordedPlay &p : output.plays)
            tones += Frames(p.image);
        const Run r = Render({"sweep", "--position", QString::number(position), "--step", QString::number(step),
                              "--count", QString::number(count), "--length", "10", "-o", "-"});
        QCOMPARE(r.status, 0);
        QVERIFY(Frames(r.out) == tones);
    }

};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below,
// after the class.
QTEST_MAIN(TestRenderWindows)
#include "tst_renderwindows.moc"
