// quenlo-render against the windows: the test drives both and compares the
// files byte for byte: generator tones as "Als WAV-Datei speichern" saves
// them, grid tones and chords as the windows play them, tables cell by cell;
// and every bad argument gives one line and a non-zero status.

#include "ui/forms.h"
#include "ui/startwindow.h"
#include "generator/frequencyscale.h"
#include "generator/synthesis.h"
#include "generator/tone.h"
#include "ui/generatorwindow.h"
#include "kit/fixtures.h"
#include "kit/reference.h"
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

// quenlo-render with these arguments: its status, what it wrote to standard
// output and the one error line.
struct Run {
    // No test expects -1, so a Run that was not filled in cannot pass for a result.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Calls RunRender in this process and catches its two streams in temporary files. io comes by
// value: out and err are overwritten here, while the caller's other settings, such as audio and
// progressDelayMs, go through unchanged.
Run Render(const QStringList &args, RenderIo io = {})
{
    Run r;
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    io.out = out;
    io.err = err;
    r.status = RunRender(args, io);
    // RunRender leaves each stream positioned behind what it wrote, so without the rewind nothing
    // would be read back. Closing a tmpfile also deletes it.
    for (auto [file, bytes] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(file);
        char buffer[65536];
        size_t n;
        // The length is passed on explicitly because sound data holds zero bytes, at which a plain
        // C string would end.
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes->append(buffer, qsizetype(n));
        std::fclose(file);
    }
    return r;
}

// The sound data without its header, so that several recorded images can be joined and compared
// with one rendered file, which has a single header for all of them.
QByteArray Frames(const QByteArray &image) { return image.mid(kHeaderSize); }


} // namespace

// Qt Test runs init and cleanup around every data row, so each row gets fresh forms and reset
// generator globals. The object itself lives for the whole run: services, the recording output and
// the cli folder carry over from row to row.
class TestRender : public QObject {
    Q_OBJECT
    TestServices services;
    // A reference into services, which must therefore stay declared before it: members are
    // initialised in the order of their declaration.
    RecordingOutput &output = services.output;
    // One folder for all rows, so files of earlier rows are still there when a later one renders
    // under the same name.
    QTemporaryDir cli;

    // Looked up at each call and not kept in a member, because init creates the forms anew for
    // every row.
    GeneratorLayout &generator() { return Form1tongenerator->ui; }

private slots:
    // Records are cleared first, since several tests count plays and messages from zero. The
    // globals are set before CreateForms so that the new forms start from them.
    void init()
    {
        services.clearRecords();
        // The generator's globals as at program start.
        CurrentFrequency = 440;
        PartialWeights = Weights{};
        SaveRequested = false;
        CreateForms();
    }
    void cleanup()
    {
        // The sweep test stores a lambda that refers to its local variables. It has to go before
        // anything could play again, as those variables end with the test function.
        output.during = nullptr;
        DestroyForms();
    }

    void generatorTonesAsTheWindowSavesThem_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("weights"); // typed into the overtone edits; empty: the preset
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("hundredths");
        QTest::addColumn<int>("amplitude");
        // 1, 440, 441 and 25 000 Hz stand at these slider positions.
        const struct {
            int position;
            const char *name;
        } pitches[] = {{0, "1 Hz"}, {5000, "440 Hz"}, {5001, "441 Hz"}, {10000, "25000 Hz"}};
        // Five shapes at four positions give 20 rows, each with a length of 50 hundredths, half a
        // second, at amplitude 50.
        for (const char *shape : {"sinus", "saegezahn", "rechteck", "orgel", "extrem"})
            for (const auto &p : pitches)
                QTest::addRow("%s %s", shape, p.name) << shape << QString() << p.position << 50 << 50;
        for (int hundredths : {1, 1000})
            QTest::addRow("sinus 440 Hz, %d", hundredths) << "sinus" << QString() << 5000 << hundredths << 50;
        QTest::newRow("orgel 441 Hz, 10 s, amplitude 100") << "orgel" << QString() << 5001 << 1000 << 100;
        // The amplitude is set in the window only and is not passed to the renderer. The rows with
        // 0 and 100 therefore pass only if the saved file does not depend on it.
        QTest::newRow("rechteck 25000 Hz, amplitude 0") << "rechteck" << QString() << 10000 << 50 << 0;
        QTest::newRow("own weights") << "orgel" << "10,20,30,40,50,60" << 5000 << 50 << 30;
        QTest::newRow("negative weight") << "orgel" << "0,0,-1,0,0,0" << 5001 << 50 << 50;
        QTest::newRow("one strong overtone") << "extrem" << "0,0,200,0,0,0" << 10000 << 100 << 50;
    }
    // Saves a tone through the window, then renders it twice and compares all bytes: first by
    // slider position into a named file, then by frequency into the default name.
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
        // The overtones are typed after the shape is chosen, because the shape's handler fills in
        // its preset and would overwrite them. A row's text must hold six numbers. Splitting an
        // empty text still gives one empty part, so the check below asks the text and not the
        // list.
        const QStringList percentages = weights.split(',');
        if (!weights.isEmpty())
            for (int k = 0; k < 6; ++k)
                ui.Eoberton[k]->setText(percentages[k]);
        ui.TrackBar2->setPosition(position);
        ui.SEDauer->setValue(hundredths);
        ui.TrackBar1->setPosition(amplitude);
        ui.Button5->click();
        QVERIFY(services.sink.errors.isEmpty());
        // The message holds the path after its first carriage return; fileName then drops the
        // folder. Without a message value(0) gives an empty string, so the next check fails with a
        // readable text instead of an index error.
        const QString name = QFileInfo(services.sink.infos.value(0).section('\r', 1)).fileName();
        QVERIFY2(name.endsWith("hz.wav"), qPrintable(services.sink.infos.join('|')));
        const QByteArray saved = ReadWholeFile(ProgramFolder() + name);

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
        // The first rendering left a file of the same name in this folder. It is removed after the
        // change of folder, since the name is relative; if it stayed, the comparison below could
        // pass on the old file.
        QDir::setCurrent(cli.path());
        QFile::remove(name);
        // QString::number writes a double with six significant digits, which is enough for the
        // four frequencies used here, 1, 440, 441 and 25000.
        args = QStringList{"tone", "--shape", shape, "--frequency", QString::number(double(FrequencyAt(position))),
                           "--length", QString::number(hundredths)};
        if (!weights.isEmpty())
            args << "--weights" << weights;
        const Run r = Render(args);
        // The folder is restored before the checks because a failing QVERIFY returns from the
        // function at once and would leave later tests in the wrong place.
        QDir::setCurrent(here);
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY(ReadWholeFile(cli.filePath(name)) == saved);
    }

    // A tone of no length: the window plays and saves nothing; the file is
    // the bare header.
    void toneOfNoLength()
    {
        // With "-" as the file the image goes to standard output, which Render collects in out.
        const Run r = Render({"tone", "--length", "0", "-o", "-"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, ref::Header(0));
    }

    void gridTonesAsTheWindowPlaysThem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("440, 1 s") << "440" << "440" << 1000;
        // The window is given a point and the command a comma; both must be read as the same
        // number.
        QTest::newRow("decimal comma") << "293.665" << "293,665" << 2000;
        QTest::newRow("decimal point, 10 s") << "19473.22" << "19473.22" << 10000;
        // 19 ms are 837.9 frames at 44100 a second, so this row also compares how both sides get
        // to a whole number of frames.
        QTest::newRow("short") << "1000.5" << "1000.5" << 19;
        QTest::newRow("none") << "440" << "440" << 0;
        QTest::newRow("several pieces, periodic") << "440" << "440" << 13000;
        QTest::newRow("0 Hz plays silence") << "0" << "0" << 100;
        QTest::newRow("below 0 Hz") << "-440.5" << "-440.5" << 100;
        // The upper limit itself; badArguments has 22002, which must be refused.
        QTest::newRow("the highest") << "22001" << "22001" << 100;
    }
    void gridTonesAsTheWindowPlaysThem()
    {
        QFETCH(QString, typed);
        QFETCH(QString, argument);
        QFETCH(int, milliseconds);
        PitchGridLayout &ui = Form1a->ui;
        Form1->Button2->click();
        ui.SpinEdit1->setValue(milliseconds);
        ui.EFrequenz->setText(typed);
        QTest::keyClick(ui.EFrequenz, Qt::Key_Return);
        // Return must cause exactly one play, even in the row of 0 ms. The check also guards the
        // access to plays[0] below.
        QCOMPARE(output.plays.size(), size_t(1));
        const Run r = Render({"grid", argument, "--length", QString::number(milliseconds), "-o", "-"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out == output.plays[0].image);
    }

    void tablesAsTheWindowShowsThem_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("reference"); // 0: the mode's own
        // The names are given in different spellings on purpose: with an umlaut, as "oe" in lower
        // case, with a hyphen and with the double space. The mode number is the index in the
        // window's combo box.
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
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so the signal is sent by hand to make the window fill its grid.
        emit ui.ComboBox1->activated(mode);
        QStringList args{"table", "--mode", name};
        if (reference != 0) {
            ui.SEKammerton->typeText(QString::number(reference));
            args << "--reference" << QString::number(reference);
        }
        for (const bool csv : {false, true}) {
            const Run r = Render(csv ? args + QStringList{"--csv"} : args);
            QCOMPARE(r.status, 0);
            // The last line ends with a newline too, which would otherwise count as one more,
            // empty line.
            const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
            StringGrid *g = ui.StringGrid1;
            QCOMPARE(lines.size(), g->rowCountAll());
            for (int row = 0; row < g->rowCountAll(); ++row) {
                const QStringList cells = lines[row].split(csv ? ',' : '\t');
                // Checked before the cells are indexed. The plain split at commas also means that
                // no cell may contain a comma in the CSV form; one that did would give a twelfth
                // part and fail here.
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
        // Of the eight plays only numbers 1 to 6 are chords that the command renders; the first
        // and the last are left out of the comparison.
        QCOMPARE(output.plays.size(), size_t(8));
        QByteArray chords;
        for (int k = 1; k <= 6; ++k)
            chords += Frames(output.plays[k].image);
        const Run all = Render({"speakertest", "-o", "-"});
        QCOMPARE(all.status, 0);
        QVERIFY(Frames(all.out) == chords);
        // The header must describe the joined length: 700 hundredths of 441 frames each, 308700
        // frames or seven seconds.
        QCOMPARE(all.out.left(kHeaderSize), ref::Header(700 * 441));
        const Run last = Render({"chord", "294.2,352,440,588.5", "--shape", "orgel", "--length", "200", "-o", "-"});
        QCOMPARE(last.status, 0);
        QVERIFY(last.out == output.plays[6].image);
        // Eight voices, the most a chord has, at the highest frequency.
        const Run eight = Render({"chord", "25000,1,2,3,4,5,6,7", "--length", "1", "-o", "-"});
        QCOMPARE(eight.status, 0);
        // One hundredth of a second is 441 frames of 4 bytes, 1764 bytes behind the header.
        QCOMPARE(eight.out.size(), kHeaderSize + 441 * 4);
    }

    // A stepped sweep: the tones the generator plays with "dauernd" and a step width.
    void sweepAsTheWindowPlaysIt_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::newRow("up by 5 from 440 Hz") << 5000 << 5 << 6;
        // 9995 + 100 goes past 10000, the position of the highest frequency, so both sides must
        // treat the end of the scale alike.
        QTest::newRow("over the top") << 9995 << 100 << 5;
        QTest::newRow("down by 3") << 3000 << -3 << 4;
        QTest::newRow("below the resolution") << 9990 << 1 << 5;
        QTest::newRow("below the resolution, down") << 9990 << -1 << 5;
    }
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
        // Drops whatever the settings above may have played, so that only the sweep is counted.
        output.plays.clear();
        // Unticking "dauernd" plays once more (its handler is the play button's).
        output.during = [&](int n) {
            // For count 6 the untick is requested when n is 4, during the fifth play; the play
            // that unticking adds is the sixth.
            if (n == count - 2)
                Later([&] { ui.CheckBox1->setTicked(false); });
        };
        // The sweep runs within this call and is ended by the lambda above, which is why the plays
        // can be counted directly afterwards.
        ui.CheckBox1->setTicked(true); // "dauernd": the sweep runs
        QCOMPARE(int(output.plays.size()), count);
        QByteArray tones;
        for (const RecordedPlay &p : output.plays)
            tones += Frames(p.image);
        const Run r = Render({"sweep", "--position", QString::number(position), "--step", QString::number(step),
                              "--count", QString::number(count), "--length", "10", "-o", "-"});
        QCOMPARE(r.status, 0);
        // Only the frames are compared: the window made an image with its own header for each
        // tone, the command one file for all.
        QVERIFY(Frames(r.out) == tones);
    }

    // Every bad argument: one line on standard error, a non-zero status, and
    // no file, not even a part of one.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown shape") << QStringList{"tone", "--shape", "dreieck"} << 2 << "Wellenform";
        QTest::newRow("frequency too high") << QStringList{"tone", "--frequency", "25001"} << 2 << "25001";
        QTest::newRow("frequency 0") << QStringList{"tone", "--frequency", "0"} << 2 << "Frequenz";
        QTest::newRow("not a number") << QStringList{"tone", "--frequency", "44o"} << 2 << "kein gültiger Integerwert";
        QTest::newRow("negative length") << QStringList{"tone", "--length", "-1"} << 2 << "Länge";
        QTest::newRow("length beyond 32 bits") << QStringList{"tone", "--length", "4294967296"} << 2 << "Integerwert";
        QTest::newRow("grid length beyond a WAV file") << QStringList{"grid", "440", "--length", "12173950"} << 2
                                                       << "0..12173949";
        // 2147483647 still fits a 32-bit integer, so it gets through the number parsing and must
        // be stopped by the range check, unlike 4294967296 above, which is refused as a number.
        QTest::newRow("grid length beyond 32 bits") << QStringList{"grid", "440", "--length", "2147483647"} << 2
                                                    << "0..12173949";
        QTest::newRow("grid negative length") << QStringList{"grid", "440", "--length", "-10"} << 2 << "Länge";
        QTest::newRow("grid frequency too high") << QStringList{"grid", "22002"} << 2 << "Frequenz zu hoch";
        QTest::newRow("grid frequency text") << QStringList{"grid", "a4"} << 2 << "Gleitkommawert";
        // 100000 tones of 1000 hundredths are 100000000 hundredths, far above the limit of 1217394
        // that the message names. Each value alone would look harmless.
        QTest::newRow("sweep too long") << QStringList{"sweep", "--step", "1", "--count", "100000", "--length", "1000"}
                                        << 2 << "1217394";
        QTest::newRow("sweep below the scale") << QStringList{"sweep", "--position", "0", "--step", "-100", "--count", "3"}
                                               << 2 << "--step -100";
        QTest::newRow("weights not six") << QStringList{"tone", "--weights", "1,2"} << 2 << "sechs";
        QTest::newRow("weights beyond the range") << QStringList{"tone", "--weights", "-50,0,0,0,0,0"} << 1
                                                  << "Fehler bei Bereichsprüfung";
        // The total is 0 because the fundamental adds 100 to the six weights. With -50 in the row
        // above, 50 remains, so that case gets past the division and fails later with status 1.
        QTest::newRow("weights total 0") << QStringList{"tone", "--weights", "-100,0,0,0,0,0"} << 2
                                         << "--weights -100,0,0,0,0,0: Division durch Null";
        QTest::newRow("reference beyond the table") << QStringList{"table", "--reference", "2147483647"} << 2
                                                    << "-67108864..67108863";
        QTest::newRow("amplitude without --play") << QStringList{"tone", "--amplitude", "30"} << 2 << "--play";
        QTest::newRow("volume without --play") << QStringList{"grid", "440", "--volume", "30"} << 2 << "--play";
        QTest::newRow("not a WAV name") << QStringList{"tone", "-o", "x.mp3"} << 2 << ".wav";
        QTest::newRow("an option as the file") << QStringList{"tone", "-o", "--help"} << 2 << "-o";
        QTest::newRow("an empty file name") << QStringList{"tone", "-o", ""} << 2 << "-o";
        QTest::newRow("repeated option") << QStringList{"tone", "--length", "1", "--length", "2"} << 2 << "--length";
        // The amplitude matters only for playing, yet it must be checked before the file is
        // written, otherwise keep.wav would be left behind.
        QTest::newRow("bad amplitude before any file") << QStringList{"tone", "--play", "--amplitude", "x", "-o", "keep.wav"}
                                                       << 2 << "--amplitude";
        QTest::newRow("repeated switch") << QStringList{"tone", "--play", "--play"} << 2 << "--play";
        QTest::newRow("nine voices") << QStringList{"chord", "1,2,3,4,5,6,7,8,9"} << 2 << "acht";
        QTest::newRow("unknown mode") << QStringList{"table", "--mode", "Achtel"} << 2 << "Unterteilung";
        QTest::newRow("unknown option") << QStringList{"tone", "--fast"} << 2 << "--fast";
        QTest::newRow("missing value") << QStringList{"tone", "--frequency"} << 2 << "Wert";
        QTest::newRow("unknown command") << QStringList{"noise"} << 2 << "noise";
        QTest::newRow("nothing") << QStringList{} << 2 << "--help";
        QTest::newRow("unwritable output") << QStringList{"tone", "-o", "/nonexistent-dir/x.wav"} << 1
                                           << "kann nicht erstellt werden";
    }
    // Runs in a fresh, empty folder, since a tone without -o is written to the current one. Hidden
    // files are listed as well, so a temporary file left behind is noticed.
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        const QString here = QDir::currentPath();
        QTemporaryDir empty;
        QDir::setCurrent(empty.path());
        const Run r = Render(args);
        const QStringList left = QDir(empty.path()).entryList(QDir::Files | QDir::Hidden);
        QDir::setCurrent(here);
        QCOMPARE(r.status, status);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    // A file that cannot be written whole leaves the earlier one as it was.
    void fullDiskKeepsTheEarlierFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("full.wav");
        QCOMPARE(Render({"tone", "--length", "1", "-o", file}).status, 0);
        const QByteArray before = ReadWholeFile(file);
        Run r;
        {
            // 1000 hundredths need 1764000 bytes, far more than the limit, so writing breaks off
            // midway. The block ends the limit before the results are checked.
            FileSizeLimit limit(100000);
            r = Render({"tone", "--length", "1000", "-o", file});
        }
        QCOMPARE(r.status, 1);
        QVERIFY(ReadWholeFile(file) == before);
        // Besides the old file nothing may remain, such as a half-written temporary one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.wav"});
    }

    // A device, a FIFO and a pipe get the file's bytes and stay what they are.
    void writesIntoDevicesFifosAndPipes_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fifo", "pipe", "device"})
            QTest::newRow(kind) << kind;
    }
    // Renders the tone to an ordinary file for the expected bytes, then to the special file while
    // a thread reads the other end, and last checks that the path still names the same object.
    void writesIntoDevicesFifosAndPipes()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath("tone.wav");
        QCOMPARE(Render({"tone", "--length", "30", "-o", file}).status, 0);
        const QByteArray expected = ReadWholeFile(file);
        QString path = dir.filePath("p.wav");
        int fds[2] = {-1, -1};
        QByteArray received;
        std::thread reader;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            // Opening a FIFO blocks until the other end is opened too, so reading needs its own
            // thread.
            reader = std::thread([&] {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                received = ReadToEnd(fd);
                ::close(fd);
            });
        } else if (kind == "pipe") {
            QCOMPARE(::pipe(fds), 0);
            // /dev/fd names a descriptor of the calling process; this works because Render runs
            // inside the test.
            path = QStringLiteral("/dev/fd/%1").arg(fds[1]);
            reader = std::thread([&] { received = ReadToEnd(fds[0]); });
        } else {
            path = dir.filePath("null");
            // Root makes its own null device in the temporary folder, so a renderer that replaced
            // its target would not touch the system's. Otherwise, or if mknod fails, /dev/null
            // serves. Neither path ends in .wav, which must not matter for a device.
            if (::geteuid() != 0 || ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                path = "/dev/null";
        }
        struct stat before{};
        ::stat(QFile::encodeName(path).constData(), &before);
        const Run r = Render({"tone", "--length", "30", "-o", path});
        // The reader sees the end of the data only when every writing end is closed; without this
        // the join below would wait forever.
        if (kind == "pipe")
            ::close(fds[1]);
        // Joined before the first check: a failing check returns, and destroying a thread that is
        // still joinable terminates the program.
        if (reader.joinable())
            reader.join();
        if (kind == "pipe")
            ::close(fds[0]);
        QVERIFY2(r.status == 0, r.err.constData());
        if (kind != "device")
            QVERIFY(received == expected);
        // The pipe is left out because both its ends are closed by now and the path no longer
        // names it. For the others an unchanged inode and mode show that the file was written into
        // and not replaced.
        if (kind != "pipe") {
            struct stat after{};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
            QVERIFY(after.st_ino == before.st_ino && after.st_mode == before.st_mode);
        }
    }

    // A long job tells how far it has come on a terminal, and nowhere else.
    void progressOnATerminalOnly()
    {
        int master = -1, slave = -1;
        QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        FILE *terminal = ::fdopen(slave, "w");
        RenderIo io;
        io.out = std::tmpfile();
        io.err = terminal;
        // Without a delay even this sweep of 0.4 seconds shows its progress.
        io.progressDelayMs = 0;
        const QStringList sweep{"sweep", "--step", "5", "--count", "4", "--length", "10", "-o", "-"};
        // Called directly, because Render would replace the terminal with a temporary file.
        QCOMPARE(RunRender(sweep, io), 0);
        // Closes the slave side as well, so that reading the master comes to an end.
        std::fclose(terminal);
        std::fclose(io.out);
        const QByteArray shown = ReadToEnd(master);
        ::close(master);
        QVERIFY2(shown.contains("100 %"), shown.constData());
        RenderIo quiet;
        quiet.progressDelayMs = 0;
        // Here the error stream is a temporary file. The delay is again 0, so silence cannot come
        // from the job being too short.
        const Run r = Render(sweep, quiet);
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());
    }

    // --play tells a script when the sound could not be heard whole; the
    // file is written all the same.
    void playingThatWasNotHeardFails()
    {
        QTemporaryDir dir;
        RenderIo io;
        io.audio = [this]() -> AudioOutput * { return &output; };
        const QString file = dir.filePath("a.wav");
        output.whole = true;
        QCOMPARE(Render({"tone", "--length", "5", "--play", "--amplitude", "30", "-o", file}, io).status, 0);
        QCOMPARE(output.plays.size(), size_t(1));
        QCOMPARE(output.plays[0].left, VolumeWord(30));
        output.whole = false;
        const Run r = Render({"tone", "--length", "5", "--play", "-o", file}, io);
        // Reset before the checks, since output outlives this test and a failing check would skip
        // the line.
        output.whole = true;
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.contains("played whole"));
        QVERIFY(ReadWholeFile(file) == output.plays[1].image);
    }

    // Every option the parser takes is in the usage of its command and in the
    // manual page.
    void everyOptionIsDocumented()
    {
        const QString help = RenderHelp();
        // The manual page writes its hyphens as "\-"; they are turned back so that the options can
        // be searched as typed.
        const QString manual = QString::fromUtf8(ReadWholeFile(QUENLO_RENDER_MANUAL)).replace("\\-", "-");
        QVERIFY(!manual.isEmpty());
        for (const QString &command : RenderCommands()) {
            const QStringList usage = help.split('\n').filter("quenlo-render " + command);
            QCOMPARE(usage.size(), 2); // German and English
            // The manual's synopsis of the command runs to its next ".br".
            const qsizetype from = manual.indexOf(".B quenlo-render " + command);
            QVERIFY2(from >= 0, qPrintable(command));
            const QString synopsis = manual.mid(from, manual.indexOf(".br", from) - from);
            for (const QString &option : RenderOptionsOf(command)) {
                // An option must be followed by a space, before its value, or by a closing
                // bracket, so that a longer option with the same beginning does not count for it.
                for (const QString &line : usage)
                    QVERIFY2(line.contains(option + ' ') || line.contains(option + ']'), qPrintable(command + ' ' + option));
                QVERIFY2(synopsis.contains(option), qPrintable(command + ' ' + option));
            }
        }
        // The English part runs from "Usage:" to the end of the help; placeholders of the German
        // part must not turn up there.
        const QString english = help.mid(help.indexOf("Usage:"));
        for (const char *german : {"HUNDERTSTEL", "DATEI", "PROZENT", "MILLISEKUNDEN", "MODUS", "FORM"})
            QVERIFY2(!english.contains(german), german);
    }

    void helpAndVersion()
    {
        const Run help = Render({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains("Usage:") && help.out.contains("Aufruf:"));
        const Run version = Render({"--version"});
        QCOMPARE(version.status, 0);
        QVERIFY(version.out.startsWith("quenlo-render "));
    }
};

// The class is defined in this source file and not in a header, so the code moc generates for it
// has to be included below.
QTEST_MAIN(TestRender)
#include "tst_render.moc"
