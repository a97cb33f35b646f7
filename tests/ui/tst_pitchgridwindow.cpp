// The pitch-grid window driven through its controls, with the recording
// output, and its settings file.

#include "ui/forms.h"
#include "ui/startwindow.h"
#include "kit/captions.h"
#include "kit/fixtures.h"
#include "kit/recordingoutput.h"
#include "pitchgrid/pitchtable.h"
#include "pitchgrid/settingsfile.h"
#include "ui/pitchgridwindow.h"
#include "pitchgrid/gridtone.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "base/numbertext.h"
#include "base/programfolder.h"
#include "widgets/spinedit.h"
#include "widgets/stringgrid.h"
#include "sound/volume.h"
#include "sound/waveimage.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QFile>
#include <QTemporaryDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include <chrono>

#include <sys/stat.h>

namespace {

// All eight voices get the same frequency, so the expected image depends on duration and pitch
// alone and can be compared byte for byte with a recorded play. The duration is the length field
// divided by 10: a field of 1000 is checked against Tone(100, ...).
QByteArray Tone(uint32_t duration, double f)
{
    std::array<double, 8> voices;
    voices.fill(f);
    return BytesOf(RenderGridChord(duration, voices));
}


// A key as the keyboard sends it, with the window system's time stamp in
// milliseconds of the steady clock.
void SendKey(QWidget *to, QEvent::Type type, int key, bool autoRepeat, quint64 stamp)
{
    QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
    e.setTimestamp(stamp);
    // sendEvent delivers at once rather than queuing, so the widget has handled the key when this
    // returns and the caller may check the result on the next line.
    QApplication::sendEvent(to, &e);
}

// Reads the same clock that SendKey's stamps are measured on, so a test can place a key before or
// after the end of a tone.
quint64 NowMs()
{
    return quint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Cell texts of one column from the top row down, including rows scrolled out of view, in the form
// QTexts gives for a computed table column.
QStringList Column(StringGrid *g, int c)
{
    QStringList out;
    for (int r = 0; r < g->rowCountAll(); ++r)
        out << g->cell(c, r);
    return out;
}

} // namespace

// Each test prepares the settings file first and then calls start(), which builds the forms and
// opens the pitch-grid window from the start window. It drives the real controls and reads the
// results from the recorded plays, the recorded messages and the file written when the forms go.
// init() and cleanup() keep one test's file, records and forms from reaching the next, so a test
// that changes anything else, such as the folders or the decimal separator, must put it back
// itself.
class TestPitchGridWindow : public QObject {
    Q_OBJECT
    TestServices services;
    // These references bind to members of services, so services has to stay declared above them:
    // members are initialised in order of declaration.
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    // Taken before any test calls setFolders, so that tests which redirect the folders can restore
    // this one.
    const QString folderPath = services.folder();
    // Null until the first start(), which sets both pointers afresh. After DestroyForms() call
    // start() again before using them.
    TForm1a *w = nullptr;
    PitchGridLayout *ui = nullptr;

    // The bytes go to the file unchanged, so line ends and the Latin-1 ö (\xf6) are exactly what
    // the test spells out. QVERIFY in a helper leaves only the helper, not the calling test.
    void writeSettings(const QByteArray &bytes)
    {
        QFile f(Q(SettingsFileName()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readSettings()
    {
        QFile f(Q(SettingsFileName()));
        // A file that cannot be opened reads as empty, so a comparison with the expected text
        // fails instead of stopping here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Goes the user's way, through the button on the start window, instead of showing the
    // pitch-grid window directly. The settings file must be in place before this call.
    void start()
    {
        CreateForms();
        w = Form1a;
        ui = &w->ui;
        Form1->Button2->click();
    }
    // The colour on screen inside a cell, away from its text: a grab of the window.
    QColor cellColour(int c, int r)
    {
        StringGrid *g = ui->StringGrid1;
        // The model index takes row before column, the reverse of this helper's own parameters.
        const QRect cell = g->visualRect(g->model()->index(r, c));
        // Three pixels in from the corner lies inside the grid line. The rectangle is in viewport
        // coordinates, while the grab below covers the whole window, hence the mapping.
        const QPoint p = g->viewport()->mapTo(w, cell.bottomRight() - QPoint(3, 3));
        return w->grab().toImage().pixelColor(p);
    }
    // Leaves the box alone when it already has the wanted state, so a caller can ask for the same
    // state twice.
    void CheckBox1Ticked(bool on)
    {
        if (ui->CheckBox1->ticked() != on)
            ui->CheckBox1->setTicked(on);
    }
    void clickCell(int c, int r)
    {
        StringGrid *g = ui->StringGrid1;
        const QRect cell = g->visualRect(g->model()->index(r, c));
        // The click goes to the viewport, because that is the widget whose coordinates visualRect
        // uses. The cell must be scrolled into view, or its centre lies outside.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    }

private slots:
    void init()
    {
        // The forms write the file again when cleanup() destroys them, so each test has to remove
        // what the previous one left.
        QFile::remove(Q(SettingsFileName()));
        services.clearRecords();
    }
    void cleanup()
    {
        // The hook may hold references to local variables of the test that just ended, so it is
        // dropped before anything else can play. QTest runs cleanup() after a failed test too.
        output.during = nullptr;
        // Some tests destroy the forms themselves to check the saved file; then there is nothing
        // left to destroy here.
        if (Form1)
            DestroyForms();
    }

    void firstStartWithoutSettings()
    {
        start();
        QVERIFY(w->isVisible());
        QCOMPARE(ui->StringGrid1->rowCountAll(), 13);
        QCOMPARE(Column(ui->StringGrid1, 5), QTexts(ComputePitchTable(13, 440, true)[5]));
        QCOMPARE(ui->SpinEdit1->value(), 1000);
        QCOMPARE(ui->TrackBar1->position(), 50);
        QCOMPARE(ui->LLaut->text(), QStringLiteral("50%"));
        // Half volume: 65535 / 2 is 32767.5, and the expected word is the next whole number up.
        QCOMPARE(output.left, uint16_t(32768));
        QCOMPARE(output.right, uint16_t(32768));
        QVERIFY(!ui->BStop->isEnabled());
        QVERIFY(sink.errors.isEmpty());
        DestroyForms();
        // Destroying the forms saves five CR LF lines: length, frequency field, mode in Latin-1,
        // volume in percent and reference pitch. The frequency line is empty but still written,
        // since the lines are told apart by position only.
        QCOMPARE(readSettings(), QByteArray("1000\r\n\r\nHalbt\xf6ne\r\n50\r\n440\r\n"));
    }

    void settingsAreRestored()
    {
        // The second line carries a unit that must not reach the field, and the sixth line is
        // beyond the five in use.
        writeSettings("2000\r\n441,5 Hz\r\nDezimal Halb\r\n80\r\n500\r\nignored\r\n");
        start();
        QCOMPARE(ui->SpinEdit1->value(), 2000);
        QCOMPARE(ui->EFrequenz->text(), QStringLiteral("441,5"));
        QCOMPARE(ui->ComboBox1->text(), QStringLiteral("Dezimal Halb"));
        QCOMPARE(ui->TrackBar1->position(), 80);
        QCOMPARE(ui->SEKammerton->value(), 500);
        QCOMPARE(output.left, VolumeWord(80));
        // The column an octave above the reference of 500, in twelve equal steps shown to the
        // nearest 50: 1000 · 2^(1/12) is about 1059.5 and appears as 1050, the next step, about
        // 1122.5, as 1100.
        QCOMPARE(Column(ui->StringGrid1, 6), (QStringList{"1000", "1050", "1100", "1200", "1250", "1350", "1400",
                                                          "1500", "1600", "1700", "1800", "1900", "2000"}));
        QVERIFY(sink.errors.isEmpty());
    }

    void badSettingLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        // Length and mode are what the window must show after the error: the file's values where
        // their lines precede the bad one, otherwise the defaults 1000 and Halbtöne.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("mode");
        QTest::newRow("line 1") << QByteArray("lang\r\n440\r\nViertelst\xf6ne\r\n50\r\n440\r\n")
                                << "'lang' ist kein gültiger Integerwert" << 1000 << "Halbtöne";
        QTest::newRow("line 4") << QByteArray("3000\r\n440\r\nViertelst\xf6ne\r\nlaut\r\n440\r\n")
                                << "'laut' ist kein gültiger Integerwert" << 3000 << "Viertelstöne";
        QTest::newRow("line 5") << QByteArray("3000\r\n440\r\nViertelst\xf6ne\r\n50\r\n4 40\r\n")
                                << "'4 40' ist kein gültiger Integerwert" << 3000 << "Viertelstöne";
        // The size of 37 is given because a QByteArray made from a plain literal would end at the
        // NUL. Recount it when the text changes. The expected message contains the NUL as well,
        // which is why it is put together with QChar(0).
        QTest::newRow("NUL inside a number") << QByteArray("5000\0zz\r\n440\r\nViertelst\xf6ne\r\n50\r\n440\r\n", 37)
                                             << QString("'5000") + QChar(0) + "zz' ist kein gültiger Integerwert"
                                             << 1000 << "Halbtöne";
        // This line is a well-formed number, so the expected message is the overflow one and not
        // the conversion one.
        QTest::newRow("reference too large") << QByteArray("3000\r\n440\r\nHalbt\xf6ne\r\n50\r\n67108864\r\n")
                                             << "Integerüberlauf" << 3000 << "Halbtöne";
    }
    void badSettingLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QFETCH(int, length);
        QFETCH(QString, mode);
        writeSettings(file);
        start();
        // Exactly one message: the lines after the bad one must not add errors of their own.
        QCOMPARE(sink.errors, QStringList{error});
        QCOMPARE(ui->SpinEdit1->value(), length); // the lines before the bad one stay applied
        QCOMPARE(ui->ComboBox1->text(), mode);
        // The program goes on.
        ui->SEKammerton->setValue(440);
        ui->ComboBox1->setText("Halbtöne");
        // Called by hand so that the mode handler runs for the text set in code, as it would after
        // a pick.
        w->ComboBox1Change(nullptr);
        clickCell(5, 0);
        QCOMPARE(output.plays.size(), size_t(1));
    }

    void bareCarriageReturnsEndLines()
    {
        writeSettings("2000\r441\rViertelst\xf6ne\r80\r440\r");
        start();
        QCOMPARE(ui->SpinEdit1->value(), 2000);
        QCOMPARE(ui->EFrequenz->text(), QStringLiteral("441"));
        QCOMPARE(ui->TrackBar1->position(), 80);
        // 25 rows show that the third line was recognised as Viertelstöne, which needs the lone
        // carriage returns to have split the file.
        QCOMPARE(ui->StringGrid1->rowCountAll(), 25);
        QVERIFY(sink.errors.isEmpty());
    }

    void onlyTheFirstLinesOfAHugeFileAreRead()
    {
        // The five valid lines come first and the filler alone is three times the read limit, so
        // the settings must be applied although the file is never read to its end.
        writeSettings("2000\r\n441\r\nHalbt\xf6ne\r\n80\r\n440\r\n" + QByteArray(kSettingsReadLimit * 3, 'x'));
        start();
        QCOMPARE(ui->SpinEdit1->value(), 2000);
        QCOMPARE(ui->TrackBar1->position(), 80);
        QVERIFY(sink.errors.isEmpty());
    }

    void settingsFileThatIsAFifoIsIgnored()
    {
        // init() has removed the settings file, which matters here: mkfifo fails when the name is
        // already taken.
        QVERIFY(mkfifo(QFile::encodeName(Q(SettingsFileName())).constData(), 0600) == 0);
        start(); // would wait for a writer for ever
        QCOMPARE(ui->SpinEdit1->value(), 1000);
        QVERIFY(sink.errors.isEmpty());
        // Gone before cleanup() destroys the forms, because that saves the settings under this
        // same name.
        QFile::remove(Q(SettingsFileName()));
    }

    void failedSaveKeepsTheOldFileAndSaysSo()
    {
        const QByteArray old("2000\r\n441\r\nHalbt\xf6ne\r\n80\r\n440\r\n");
        writeSettings(old);
        start();
        ui->TrackBar1->setPosition(30);
        {
            // The limit ends with this block, so it covers the save made by the click and not the
            // checks below.
            const FileSizeLimit nearlyFull(8);
            ui->Bschliessen->click();
        }
        QCOMPARE(sink.infos, QStringList{"Hinweis: Erhalte für \"" + Q(SettingsFileName()) + "\" kein Schreibrecht!"});
        // The old bytes are still whole, so a save that fails midway must not have touched the
        // existing file.
        QCOMPARE(readSettings(), old);
        QVERIFY(Form1->isVisible()); // the window closes all the same
    }

    void pastedLineBreakNeverReachesTheFile_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::newRow("number and line end") << "" << "440\n" << "440";
        QTest::newRow("CR LF") << "" << "440\r\n" << "440";
        // Only the text before the first break is kept; the other lines are neither joined on nor
        // written to the file.
        QTest::newRow("several lines: the first") << "" << "440\n441\n442" << "440";
        QTest::newRow("into a text") << "12" << "3\n" << "123";
    }
    void pastedLineBreakNeverReachesTheFile()
    {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        start();
        ui->EFrequenz->setText(before);
        ui->EFrequenz->setFocus();
        // Puts the cursor behind the text without selecting it, so the paste appends: "12" and
        // "3\n" give "123". With a selection the paste would replace "12".
        ui->EFrequenz->end(false);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(ui->EFrequenz, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ui->EFrequenz->text(), after);
        DestroyForms();
        // A break kept in the field would push mode, volume and reference down one line in the
        // file, and the next start would read each from the wrong place.
        QCOMPARE(readSettings(), "1000\r\n" + after.toLatin1() + "\r\nHalbt\xf6ne\r\n50\r\n440\r\n");
    }

    void settingsBesideAReadOnlyProgramAreRead()
    {
        QTemporaryDir program, perUser;
        // Only the bare file name is taken over, since SettingsFileName() still points into the
        // normal test folder. writeSettings() would write there too, so this file is written by
        // hand.
        QFile beside(program.filePath(QFileInfo(Q(SettingsFileName())).fileName()));
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.write("2000\r\n441\r\nHalbt\xf6ne\r\n80\r\n440\r\n");
        // Closing flushes the buffered bytes; the window opens the file by itself in start().
        beside.close();
        services.setFolders(program.path(), perUser.path()); // as when the program's folder is read-only
        start();
        QCOMPARE(ui->SpinEdit1->value(), 2000);
        ui->TrackBar1->setPosition(30);
        DestroyForms();
        // Written to the per-user folder; read from there from now on.
        QCOMPARE(readSettings(), QByteArray("2000\r\n441\r\nHalbt\xf6ne\r\n30\r\n440\r\n"));
        // Both files exist now, with volume 80 beside the program and 30 in the per-user folder.
        // Getting 30 shows that the per-user one wins.
        start();
        QCOMPARE(ui->TrackBar1->position(), 30);
        DestroyForms();
        // Only after DestroyForms(), so that the last save still goes to the temporary folder.
        services.setFolders(folderPath);
    }

    void fourLinesAreNotApplied()
    {
        // All four lines are valid, yet none may take effect: a file that is too short is dropped
        // whole, unlike one with a bad line, whose earlier lines stay applied.
        writeSettings("3000\r\n440\r\nViertelst\xf6ne\r\n80\r\n");
        start();
        QCOMPARE(ui->SpinEdit1->value(), 1000);
        QCOMPARE(ui->TrackBar1->position(), 50);
    }

    void unwritableFolder()
    {
        const UnwritableFolder unwritable;
        services.setFolders(unwritable.path());
        start();
        // The name depends on the folders set at this moment, so it is fetched before they are put
        // back. The message is expected to name the unwritable place.
        const QString name = Q(SettingsFileName());
        DestroyForms();
        services.setFolders(folderPath);
        QVERIFY(sink.errors.isEmpty());
        QCOMPARE(sink.infos, QStringList{"Hinweis: Erhalte für \"" + name + "\" kein Schreibrecht!"});
    }

    void cellClickPlaysIt()
    {
        start();
        clickCell(5, 0);
        // The cell reads "440 a1"; only its number goes into the frequency field.
        QCOMPARE(ui->EFrequenz->text(), QStringLiteral("440"));
        QCOMPARE(output.plays.size(), size_t(1));
        QVERIFY(output.plays[0].image == Tone(100, 440));
    }

    void holdRepeatsUntilStop()
    {
        start();
        ui->CheckBox1->click();
        // Ticking the hold box swaps the length for 5000 and enables the stop button; stopping
        // undoes both, as checked at the end.
        QCOMPARE(ui->SpinEdit1->value(), 5000);
        QVERIFY(ui->BStop->isEnabled());
        QCOMPARE(cellColour(3, 7), QColor(0, 255, 255));
        // The hook gets the number of the running play, counted from 0. Stop is pressed during
        // play 2, the third, so exactly three plays are recorded.
        output.during = [&](int n) {
            if (n == 2)
                Later([&] { ui->BStop->click(); });
        };
        clickCell(5, 0);
        QCOMPARE(output.plays.size(), size_t(3));
        for (const RecordedPlay &p : output.plays)
            QVERIFY(p.image == Tone(500, 440));
        QVERIFY(!ui->CheckBox1->ticked());
        QCOMPARE(ui->SpinEdit1->value(), 1000);
        QVERIFY(!ui->BStop->isEnabled());
        QCOMPARE(cellColour(3, 7), QColor(Qt::white));
    }

    void keysPlayTheCurrentCell_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("from"); // column, row
        // The key plays the cell it starts from and moves afterwards. From row 3 of the 440 column
        // that is 440 · 2^(3/12), about 523; the target row 4 would give about 554.
        QTest::addColumn<int>("played");  // 0: the conversion error, nothing plays
        QTest::addColumn<QPoint>("to");
        // Row 12 of one column and row 0 of the next are the same pitch, here 220, so wrapping
        // goes on up or down the scale without a jump.
        QTest::newRow("down at the bottom wraps") << int(Qt::Key_Down) << QPoint(3, 12) << 220 << QPoint(4, 0);
        QTest::newRow("up at the top wraps") << int(Qt::Key_Up) << QPoint(4, 0) << 220 << QPoint(3, 12);
        QTest::newRow("down in the middle") << int(Qt::Key_Down) << QPoint(5, 3) << 523 << QPoint(5, 4);
        QTest::newRow("last column: no wrap, empty cell") << int(Qt::Key_Down) << QPoint(10, 12) << 0
                                                          << QPoint(10, 12);
        QTest::newRow("any key on an empty cell") << int(Qt::Key_Left) << QPoint(10, 9) << 0 << QPoint(10, 9);
    }
    void keysPlayTheCurrentCell()
    {
        QFETCH(int, key);
        QFETCH(QPoint, from);
        QFETCH(int, played);
        QFETCH(QPoint, to);
        start();
        ui->StringGrid1->setCurrent(from.x(), from.y());
        QTest::keyClick(ui->StringGrid1, Qt::Key(key));
        QCOMPARE(QPoint(ui->StringGrid1->col(), ui->StringGrid1->row()), to);
        if (played == 0) {
            // An empty cell fails as a number before the move, so the current cell stays where it
            // was, even for an arrow key.
            QCOMPARE(sink.errors, QStringList{"'' ist kein gültiger Integerwert"});
            QVERIFY(output.plays.empty());
        } else {
            QCOMPARE(output.plays.size(), size_t(1));
            QVERIFY(output.plays[0].image == Tone(100, played));
        }
    }

    // ↓ held through a tone: the repeats the keyboard sent meanwhile are one
    // key-down with the first press, not one tone and one move each; a
    // repeat after the tone plays on.
    void heldKeyRepeatsCollapseDuringATone()
    {
        start();
        StringGrid *g = ui->StringGrid1;
        g->setCurrent(5, 3);
        // All the repeats below carry this time, which places them before the end of the tone.
        const quint64 pressed = NowMs();
        output.during = [&](int n) {
            // Only the first play queues repeats; otherwise a second play would queue more of its
            // own.
            if (n != 0)
                return;
            // Repeats as Qt marks them, and as X11 sends them when Qt cannot
            // tell: a release and a press of the same time.
            for (int k = 0; k < 12; ++k)
                Later([&, marked = k % 2 == 0] {
                    SendKey(g, QEvent::KeyRelease, Qt::Key_Down, marked, pressed);
                    SendKey(g, QEvent::KeyPress, Qt::Key_Down, marked, pressed);
                });
        };
        SendKey(g, QEvent::KeyPress, Qt::Key_Down, false, pressed);
        QCOMPARE(output.plays.size(), size_t(1));
        QVERIFY(output.plays[0].image == Tone(100, 523));
        QCOMPARE(QPoint(g->col(), g->row()), QPoint(5, 4));
        // Still held after the tone: the next repeat plays the current cell.
        output.during = nullptr;
        // Stamped a little later than now, so it counts as sent after the tone ended and not as
        // one of the collapsed repeats.
        SendKey(g, QEvent::KeyPress, Qt::Key_Down, true, NowMs() + 5);
        QCOMPARE(output.plays.size(), size_t(2));
        QCOMPARE(QPoint(g->col(), g->row()), QPoint(5, 5));
        QVERIFY(output.plays[1].image != output.plays[0].image);
    }

    void enteredFrequency_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("length");
        // NaN can stand for silence because no real frequency equals it. For the same reason the
        // check below uses qIsNaN and not a comparison.
        QTest::addColumn<double>("played"); // NaN: nothing plays
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fieldAfter");
        const double none = qQNaN();
        // The limit itself, 22001, still plays. A higher value is refused and the field goes to
        // 440, whereas text that is not a number stays as typed.
        QTest::newRow("too high") << "22002" << 1000 << none << "Frequenz zu hoch" << "440";
        QTest::newRow("the limit plays") << "22001" << 1000 << 22001.0 << "" << "22001";
        QTest::newRow("decimal comma") << "1000,5" << 1000 << 1000.5 << "" << "1000,5";
        QTest::newRow("with a name") << "27,5 A2" << 20 << 27.5 << "" << "27,5 A2";
        QTest::newRow("not a number") << "abc" << 1000 << none << "'abc' ist kein gültiger Gleitkommawert" << "abc";
        QTest::newRow("empty") << "" << 1000 << none << "'' ist kein gültiger Gleitkommawert" << "";
        // The length is divided by 10 with truncation towards zero: -10 gives -1 and a range
        // error, while -9 gives 0 and plays a tone of duration 0.
        QTest::newRow("negative length") << "440" << -10 << none << "Fehler bei Bereichsprüfung" << "440";
        QTest::newRow("length below 10 ms") << "440" << -9 << 440.0 << "" << "440";
    }
    void enteredFrequency()
    {
        QFETCH(QString, typed);
        QFETCH(int, length);
        QFETCH(double, played);
        QFETCH(QString, message);
        QFETCH(QString, fieldAfter);
        SetDecimalSeparator(",");
        start();
        ui->SpinEdit1->setValue(length);
        ui->EFrequenz->setText(typed);
        QTest::keyClick(ui->EFrequenz, Qt::Key_Return);
        // Put back before the first check, because a failing QCOMPARE leaves the function at once
        // and would hand the comma on to the later tests.
        SetDecimalSeparator(".");
        QCOMPARE(ui->EFrequenz->text(), fieldAfter);
        // Errors and notices are joined, so a row names its message without saying which of the
        // two kinds it is; no message means both lists are empty.
        QCOMPARE(sink.errors + sink.infos, message.isEmpty() ? QStringList() : QStringList{message});
        if (qIsNaN(played)) {
            QVERIFY(output.plays.empty());
        } else {
            QCOMPARE(output.plays.size(), size_t(1));
            QVERIFY(output.plays[0].image == Tone(std::max(0, length / 10), played));
        }
    }

    void balance()
    {
        start();
        const uint16_t v = VolumeWord(50);
        // Both boxes start ticked, so this click switches the left side off and leaves the right
        // at full setting.
        ui->CBlinks->click();
        QCOMPARE(output.left, uint16_t(0));
        QCOMPARE(output.right, v);
        ui->CBrechts->click(); // never both off: "links" comes back
        QVERIFY(ui->CBlinks->ticked());
        QVERIFY(!ui->CBrechts->ticked());
        QCOMPARE(output.left, v);
        QCOMPARE(output.right, uint16_t(0));
        ui->TrackBar1->setPosition(100);
        QCOMPARE(output.left, uint16_t(65535));
        // The volume change must reach only the side that is on; the silent one stays at 0.
        QCOMPARE(output.right, uint16_t(0));
    }

    void zurueckWhileHoldingStoresTheLongLength()
    {
        start();
        ui->CheckBox1->click();
        ui->Bschliessen->click();
        // The file is saved while the hold length is still in the field; only then does closing
        // release the hold and restore 1000. The later DestroyForms() saves again, now with 1000.
        QVERIFY(readSettings().startsWith("5000\r\n"));
        QCOMPARE(ui->SpinEdit1->value(), 1000);
        QVERIFY(!w->isVisible());
        QVERIFY(Form1->isVisible());
        DestroyForms();
        QVERIFY(readSettings().startsWith("1000\r\n"));
    }

    void modeSelectorTakesNoKeys()
    {
        start();
        QTest::keyClick(ui->ComboBox1, Qt::Key_Down);
        QTest::keyClicks(ui->ComboBox1, "Viertel");
        QCOMPARE(ui->ComboBox1->text(), QStringLiteral("Halbtöne"));
        // Keys aimed at the selector must not leave the focus there either: it rests on the grid.
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(ui->StringGrid1));
    }

    // The open list takes no keys either, and nothing is pasted or dropped
    // into the box: only a pick with the mouse changes the mode.
    void modeChangesOnlyByMouse()
    {
        start();
        ui->ComboBox1->showPopup();
        QTRY_VERIFY(ui->ComboBox1->view()->isVisible());
        QTest::keyClick(ui->ComboBox1->view(), Qt::Key_Down);
        QTest::keyClick(ui->ComboBox1->view(), Qt::Key_Return);
        QTRY_VERIFY(!ui->ComboBox1->view()->isVisible());
        QCOMPARE(ui->ComboBox1->text(), QStringLiteral("Halbtöne"));
        QCOMPARE(ui->StringGrid1->rowCountAll(), 13);

        // The clipboard holds the name of a real mode, so a paste that got through would show as a
        // change of mode.
        QApplication::clipboard()->setText(QStringLiteral("Dezimal Halb"));
        // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(ui->ComboBox1->lineEdit()->createStandardContextMenu());
        // The paste entry is found by its object name, which does not change with the language as
        // its caption does.
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("edit-paste"))
                QVERIFY(!a->isEnabled());
        // Shift+Insert is the other usual paste shortcut and has to be blocked as well.
        QTest::keyClick(ui->ComboBox1->lineEdit(), Qt::Key_Insert, Qt::ShiftModifier);
        QMimeData dropped;
        dropped.setText(QStringLiteral("Viertelstöne"));
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(ui->ComboBox1->lineEdit(), &drop);
        QCOMPARE(ui->ComboBox1->text(), QStringLiteral("Halbtöne"));
    }

    // Every press on a cell plays, the second of a double click too; letters
    // and digits play the current cell instead of jumping to a match.
    void everyPressPlays()
    {
        start();
        StringGrid *g = ui->StringGrid1;
        const QPoint centre = g->visualRect(g->model()->index(0, 5)).center();
        // What a widget receives of a double click: a click, then the double click.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(output.plays.size(), size_t(2));
        output.plays.clear();
        g->setCurrent(2, 3);
        QTest::keyClicks(g, "4a");
        QCOMPARE(QPoint(g->col(), g->row()), QPoint(2, 3));
        // One play for each of the two keys. The equal images below show that both played the same
        // cell.
        QCOMPARE(output.plays.size(), size_t(2));
        QVERIFY(output.plays[1].image == output.plays[0].image);
    }

    // The grid starts with a current cell: a right click plays it.
    void rightClickBeforeAnyLeftClick()
    {
        start();
        StringGrid *g = ui->StringGrid1;
        QTest::mouseClick(g->viewport(), Qt::RightButton, {}, g->visualRect(g->model()->index(4, 6)).center());
        QVERIFY(sink.errors.isEmpty());
        // The click lands on column 6, row 4, but what plays is the current cell, column 0, row 0.
        // The section call cuts that cell's text down to its number.
        QCOMPARE(ui->EFrequenz->text(), g->cell(0, 0).section(' ', 0, 0));
        QCOMPARE(output.plays.size(), size_t(1));
    }

    // What a screen reader hears of a cell: its text and where it lies.
    void cellsSayWhereTheyAre()
    {
        start();
        StringGrid *g = ui->StringGrid1;
        // Octave and step count from 1, column and row from 0: column 5, row 0 is Oktave 6, Stufe
        // 1. Note that item() takes the row first and cell() the column.
        QCOMPARE(g->item(0, 5)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("440 a1, Oktave 6, Stufe 1"));
        ui->ComboBox1->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for a pick by the user, so the
        // tests that pick a mode send it themselves.
        emit ui->ComboBox1->activated(2);
        QCOMPARE(g->item(12, 10)->data(Qt::AccessibleTextRole).toString(),
                 g->cell(10, 12) + QStringLiteral(", Oktave 11, Stufe 13"));
    }

    void captionAndTextsFit()
    {
        start();
        QCOMPARE(w->windowTitle(), QStringLiteral("Tonhöhe bestimmen"));
        ui->TrackBar1->setPosition(100);
        QCOMPARE(ui->LLaut->text(), QStringLiteral("100%"));
        QVERIFY(ui->LLaut->geometry().right() < ui->CBlinks->x());
        QVERIFY(DrawnWidth(ui->LLaut) <= ui->LLaut->width());
        // Its larger font shrinks only as far as "100%" needs: one step
        // larger would not fit.
        const int room = ui->CBlinks->x() - ui->LLaut->x() - 2;
        QVERIFY(DrawnWidthScaled(ui->LLaut, 1 / 0.98) > room);
        QVERIFY(ui->LLaut->font().pointSizeF() > w->font().pointSizeF());
    }

    // The cells keep the window's font when the hold colours them, and every
    // text of every mode fits its column whole.
    void cellsInTheWindowsFontAndWhole()
    {
        start();
        StringGrid *g = ui->StringGrid1;
        // Untouched, held and released again: the font must survive both the colouring and its
        // removal.
        for (const bool hold : {false, true, false}) {
            CheckBox1Ticked(hold);
            QCOMPARE(g->font().family(), w->font().family());
            // QFontInfo gives the size of the font really used, so the check holds even if one
            // font is set in points and the other in pixels.
            QCOMPARE(QFontInfo(g->font()).pixelSize(), QFontInfo(w->font()).pixelSize());
        }
        const QFontMetrics metrics(g->font());
        for (int mode = 0; mode < ui->ComboBox1->count(); ++mode) {
            ui->ComboBox1->setCurrentIndex(mode);
            emit ui->ComboBox1->activated(mode);
            for (int c = 0; c < g->colCount(); ++c)
                for (int r = 0; r < g->rowCountAll(); ++r) {
                    const QString text = g->cell(c, r);
                    // One pixel of padding each side and the grid line.
                    QVERIFY2(metrics.horizontalAdvance(text) + 3 <= g->columnWidth(c),
                             qPrintable(QString("'%1' in %2 px").arg(text).arg(g->columnWidth(c))));
                }
        }
    }

    // Ctrl+Tab and Ctrl+Shift+Tab leave the grid, and that Tab plays
    // nothing; Tab alone stays in it and plays the cell, as documented.
    void ctrlTabLeavesTheGrid()
    {
        start();
        w->show();
        // Keyboard focus, which the lambda below returns, depends on the window being really on
        // the screen.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        StringGrid *g = ui->StringGrid1;
        auto tab = [g](int key, Qt::KeyboardModifiers modifiers) {
            // Each call starts from the grid again, since the call before may have moved the focus
            // away.
            g->setFocus();
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(g, &press);
            return QApplication::focusWidget();
        };
        g->setCurrent(5, 0);
        QCOMPARE(tab(Qt::Key_Tab, Qt::ControlModifier), ui->Bschliessen);
        QCOMPARE(tab(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier), ui->CBrechts);
        // Shift with Tab can arrive as Backtab or as Tab with the Shift modifier, so both forms
        // must lead to the same control.
        QCOMPARE(tab(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier), ui->CBrechts);
        QVERIFY(output.plays.empty());
        QCOMPARE(QPoint(g->col(), g->row()), QPoint(5, 0));
        QCOMPARE(tab(Qt::Key_Tab, Qt::NoModifier), g);
        QCOMPARE(output.plays.size(), size_t(1));
        // Tab alone acts like the arrow keys: it plays the current cell and then moves, here one
        // column to the right.
        QCOMPARE(QPoint(g->col(), g->row()), QPoint(6, 0));
    }

    void referencePitchRebuildsTheTable()
    {
        start();
        ui->SEKammerton->typeText("442");
        QCOMPARE(ui->StringGrid1->cell(5, 0), QStringLiteral("442 a1"));
        ui->SEKammerton->typeText("99999999"); // overflows: swallowed, the table stays
        QCOMPARE(ui->StringGrid1->cell(5, 0), QStringLiteral("442 a1"));
        QVERIFY(sink.errors.isEmpty());
        ui->SEKammerton->typeText("");
        // An empty field counts as a reference of 0, and every pitch derived from it is 0 too; no
        // error is reported.
        QCOMPARE(ui->StringGrid1->cell(3, 7), QStringLiteral("0"));
    }

    void pickingAMode_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("reference");
        QTest::newRow("Viertelstöne") << 1 << 25 << 440;
        // Picking a decimal mode also sets the reference to 500, the others use 440. The closing
        // octave adds a row: 12 half steps make 13 rows, 24 quarter steps make 25.
        QTest::newRow("Dezimal Halb") << 2 << 13 << 500;
        QTest::newRow("Dezimal Viertel") << 3 << 25 << 500;
        QTest::newRow("Dezimal  1/20") << 4 << 200 << 500;
    }
    void pickingAMode()
    {
        QFETCH(int, index);
        QFETCH(int, rows);
        QFETCH(int, reference);
        start();
        w->move(100, 100);
        ui->ComboBox1->setCurrentIndex(index);
        emit ui->ComboBox1->activated(index);
        QCOMPARE(ui->SEKammerton->value(), reference);
        QCOMPARE(ui->StringGrid1->rowCountAll(), rows);
        const PitchMode m = ModeOf(S(ui->ComboBox1->text()));
        // The expected table comes from the program's own functions, so this checks that the
        // window passes the right rows, reference and rounding to them, not the pitches
        // themselves.
        PitchTable expected = ComputePitchTable(rows, reference, !m.decimal);
        if (m.decimal)
            RoundDecimalTable(expected);
        for (int c = 0; c < 11; ++c)
            QCOMPARE(Column(ui->StringGrid1, c), QTexts(expected[c]));
        // The table's size where the screen has room, the whole control strip
        // always; a taller table scrolls.
        const QRect screen = w->screen()->availableGeometry();
        // For 13 rows (18 · 13 + 120) · 0.8 = 283.2, so 283 pixels; for 200 rows 2976, more than
        // many screens have, which is where the limit below applies.
        const int tableHeight = qRound((18 * rows + 120) * 0.8);
        // Title bar and borders count against the screen's height but are not part of w->size().
        const int frame = w->frameGeometry().height() - w->height();
        QCOMPARE(w->size(), QSize(std::max(480, ui->stripWidth()), std::min(tableHeight, screen.height() - frame)));
        QVERIFY(ui->stripWidth() >= ui->SEKammerton->geometry().right());
        // Retried, because the scroll bar may only appear once the layout has been worked through.
        QTRY_COMPARE(ui->StringGrid1->verticalScrollBar()->isVisible(), tableHeight > screen.height());
    }

    // A window the user widened keeps its width when the table is rebuilt.
    void rebuildKeepsTheUsersWidth()
    {
        start();
        // Wider than the 480 the window takes by itself, so falling back to the standard width
        // would be noticed.
        w->resize(700, w->height());
        ui->SEKammerton->typeText("441");
        QCOMPARE(w->width(), 700);
        ui->ComboBox1->setCurrentIndex(1);
        emit ui->ComboBox1->activated(1);
        QCOMPARE(w->width(), 700);
    }

    // Restarted in the tallest mode, the window lies on the screen.
    void tallestModeRestartsOnTheScreen()
    {
        // The mode name has two spaces before 1/20 and must match the selector's entry exactly.
        writeSettings("1000\r\n\r\nDezimal  1/20\r\n50\r\n500\r\n");
        start();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect screen = w->screen()->availableGeometry();
        // Retried, since the window system may place the window and report its frame a little
        // after it is first exposed.
        QTRY_VERIFY2(screen.contains(w->frameGeometry()), qPrintable(QString("%1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPitchGridWindow)
#include "tst_pitchgridwindow.moc"
