// The generator window driven through its controls, with the recording output:
// which tones sound, in which order, and what the window shows.

#include "ui/forms.h"
#include "ui/startwindow.h"
#include "generator/frequencyscale.h"
#include "plot/plot.h"
#include "ui/generatorwindow.h"
#include "kit/captions.h"
#include "kit/fixtures.h"
#include "kit/recordingoutput.h"
#include "kit/reference.h"
#include "ui/pitchgridwindow.h"
#include "widgets/controls.h"
#include "widgets/imagecontrol.h"
#include "base/programfolder.h"
#include "widgets/pump.h"
#include "widgets/spinedit.h"
#include "sound/waveimage.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>

namespace {


// The defaults let a test write {Shape::Sine, 440} for a tone of length 50 without overtone
// weights. Loudness is not part of it, so tests that care about left and right levels check those
// on output.plays themselves.
struct Tone {
    Shape shape;
    long double frequency;
    uint32_t duration = 50;
    Weights weights{};
};

// The expected bytes come from the program's own renderer. A match proves that the right shape,
// weights, frequency and length were asked for, not that the waveform itself is correct.
QByteArray Image(const Tone &t) { return BytesOf(RenderToneImage(t.shape, t.weights, t.frequency, t.duration)); }

} // namespace

// One set of services lasts for the whole run, while the forms are made anew for each test
// function and data row. Most tests hook output.during, which is called with the zero-based number
// of the tone being played, and use Later to queue a click or slider move that the window handles
// while its play loop is still running.
class TestGeneratorWindow : public QObject {
    Q_OBJECT
    TestServices services;
    // Both references point into services, so services must stay declared above them: members are
    // initialised in the order of declaration.
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    const QString folderPath = services.folder();
    // Set again by init() for each test; ui points to a member of *w, so neither pointer may be
    // used once cleanup() has destroyed the forms.
    TForm1tongenerator *w = nullptr;
    GeneratorLayout *ui = nullptr;

    // The recorded tones must be exactly these.
    void expectTones(const QList<Tone> &tones)
    {
        // The count comes first because a failed QCOMPARE returns from this helper, which keeps
        // the loop below from indexing past the end of plays. It leaves the helper alone, though:
        // the calling test is marked as failed but runs on.
        QCOMPARE(int(output.plays.size()), tones.size());

        for (int i = 0; i < tones.size(); ++i)
            QVERIFY2(output.plays[i].image == Image(tones[i]),
                     qPrintable(QStringLiteral("tone %1 should be %2 Hz").arg(i).arg(double(tones[i].frequency))));
    }

private slots:

    // Qt Test runs this before each test function, and before each row of a data-driven one.
    void init()
    {
        // These are globals that outlive the forms, so what one test leaves in them would reach
        // the next. They are reset before CreateForms so that the new forms start from 440 Hz, no
        // overtones and no pending save.
        CurrentFrequency = 440;
        PartialWeights = Weights{};
        SaveRequested = false;
        services.clearRecords();
        CreateForms();
        w = Form1tongenerator;
        ui = &w->ui;
        // Enters the generator the way a user does, from the start window; startState() checks
        // that it is then visible and silent.
        Form1->Button1->click();
    }
    void cleanup()
    {
        // The hook captures locals of the test function by reference, and those are gone by now.
        // Clearing it before the forms are destroyed means that a tone played during the teardown
        // cannot call into them.
        output.during = nullptr;
        DestroyForms();
    }

    // A double click on a step label counts once, as the classic toolkit
    // sends one click and one double click.
    void doubleClickOnALabelCountsOnce()
    {
        // Each click ticks "dauernd"; the sweep it starts ends at its first tone.
        output.during = [&](int) { Later([&] { ui->CheckBox1->setTicked(false); }); };
        // Click, double click and release together give the event sequence of one real double
        // click: press, release, double click, release. Counting both clicks would raise the step
        // by 2.
        for (ClickLabel *label : {ui->Label3, ui->Label7}) {
            // Read anew for each label, since the second one starts from the step that the first
            // one left.
            const int before = ui->SETonschritt->value();
            QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
            QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(3, 3));
            QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(3, 3));
            QCOMPARE(ui->SETonschritt->value(), before + 1);
        }
    }

    // The first frame spans the whole plot: no white strip at its right end.
    void firstFrameSpansThePlot()
    {
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QImage shown = ui->Image1->grab().toImage();
        // The image may be wider than the window; the smaller width gives the last column that is
        // really on screen.
        const int right = std::min(shown.width(), w->width()) - 1;
        QCOMPARE(shown.pixelColor(right, shown.height() / 2 + 5), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(right - 5, shown.height() / 2 + 5), QColor(196, 255, 255));
    }

    // Names follow the captions on screen; the plot's caption is its description.
    void namesFollowTheScreen()
    {
        // Asks for the name at the moment of the call, so each check below sees the caption as the
        // line before it left it.
        auto name = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
        QCOMPARE(name(ui->Button3), QStringLiteral("Beispiel"));
        QCOMPARE(name(ui->Button4), QStringLiteral("Erweitert"));
        ui->Button4->click();
        QCOMPARE(name(ui->Button4), QStringLiteral("Ausgangswerte"));
        ui->TrackBar1->setPosition(40);
        QCOMPARE(name(ui->Label8), QStringLiteral("40%"));
        ui->SETonschritt->setValue(5);
        QCOMPARE(name(ui->Bhoeher), QStringLiteral("höher +5"));
        QCOMPARE(name(ui->Btiefer), QStringLiteral("tiefer -5"));
        ui->TrackBar2->setPosition(5001);
        QCOMPARE(QAccessible::queryAccessibleInterface(ui->Image1)->text(QAccessible::Description),
                 PlotCaption(CurrentFrequency));
    }

    // Each shape caption ends before the next button's circle, in the
    // window's font: they all fit ("Sägezahn" to the last pixel).
    void shapeCaptionsEndBeforeTheNextButton()
    {
        // This must be the order on screen, because each button is compared with the x of the
        // next. savedFileNames() uses a different order.
        const QList<RadioButton *> shapes{ui->RBsinus, ui->RBrechteck, ui->RBzahn, ui->RBorgel, ui->RBextrem};
        for (int i = 0; i + 1 < shapes.size(); ++i) {
            // Two conditions make the proof: the drawn caption stays within its own widget, and
            // that widget ends before the next one begins. The last button has no neighbour, so
            // the loop stops before it.
            QVERIFY(DrawnWidth(shapes[i]) <= shapes[i]->width());
            QVERIFY2(shapes[i]->geometry().right() < shapes[i + 1]->x(), qPrintable(shapes[i]->text()));
            QCOMPARE(shapes[i]->font().pointSizeF(), w->font().pointSizeF());
        }
    }

    void startState()
    {
        QVERIFY(w->isVisible());
        // The space belongs to the caption of the untouched form. Once the window refreshes the
        // label it is written without one, as "50%" in playOnce(), so the two spellings are both
        // intended here.
        QCOMPARE(ui->Label8->text(), QStringLiteral("100 %"));
        QCOMPARE(ui->Button4->text(), QStringLiteral("Erweitert"));
        QVERIFY(ui->GroupBox1->isHidden());
        QVERIFY(ui->Button5->isHidden());
        QVERIFY(ui->RBsinus->selected());
        QCOMPARE(ui->TrackBar2->position(), 5000);
        QVERIFY(output.plays.empty());
    }

    void playOnce()
    {
        ui->Button1->click();
        expectTones({{Shape::Sine, 440}});
        QCOMPARE(ui->Label8->text(), QStringLiteral("50%"));
        // The volume slider stands at 50: half of the full 65535 is 32767.5, rounded up to 32768.
        // expectTones() compares images and would not notice a wrong level.
        QCOMPARE(output.plays[0].left, uint16_t(32768));
        QCOMPARE(output.plays[0].right, uint16_t(32768));
        QVERIFY(sink.errors.isEmpty());
    }

    void playOnceWhileContinuous()
    {
        // Tones 0, 1 and 2 are the held repetitions. The click is queued during the third, so it
        // is handled inside the running loop and not after it.
        output.during = [&](int n) {
            if (n == 2)
                Later([&] { ui->Button1->click(); });
        };
        ui->CheckBox1->click(); // ticks "dauernd": a held tone
        // Three repetitions; then the click unticks (one nested pass) and plays its own pass.
        expectTones({{Shape::Sine, 440}, {Shape::Sine, 440}, {Shape::Sine, 440}, {Shape::Sine, 440},
                     {Shape::Sine, 440}});
        QVERIFY(!ui->CheckBox1->ticked());
        // The held tone is rendered once and replayed.
        QVERIFY(output.plays[0].source == output.plays[2].source);
    }

    void sliderMovedDuringHeldTone()
    {
        // Tones 0 and 1 sound at 440 Hz. The move queued during tone 1 takes effect from tone 2,
        // where position 5003 gives 441 Hz. The untick queued during tone 3 plays one more pass of
        // its own, tone 4, which makes five.
        output.during = [&](int n) {
            if (n == 1)
                Later([&] { ui->TrackBar2->setPosition(5003); });
            if (n == 3)
                Later([&] { ui->CheckBox1->click(); });
        };
        ui->CheckBox1->click();
        expectTones({{Shape::Sine, 440}, {Shape::Sine, 440}, {Shape::Sine, 441}, {Shape::Sine, 441},
                     {Shape::Sine, 441}});
    }

    void sweepWithBeispielThenHalt()
    {
        QList<int> positions;
        // The example steps by 5 Hz before each tone, so the first is already 445 Hz. "Halt"
        // during tone 3 stops the climb at 460 Hz but not the playing; the untick during tone 5
        // then adds tone 6, seven in total.
        output.during = [&](int n) {
            positions << ui->TrackBar2->position();
            if (n == 3)
                Later([&] { ui->Button3->click(); }); // "Halt"
            if (n == 5)
                Later([&] { ui->CheckBox1->click(); });
        };
        ui->Button3->click(); // "Beispiel"
        // Equal steps of 5 Hz move the slider by 13 or 14 positions, because it holds whole
        // positions and its scale is not linear. Just the first four are compared, as the slider
        // stands still after that.
        QCOMPARE(positions.mid(0, 4), (QList<int>{5014, 5027, 5041, 5054}));
        expectTones({{Shape::Sine, 445}, {Shape::Sine, 450}, {Shape::Sine, 455}, {Shape::Sine, 460},
                     {Shape::Sine, 460}, {Shape::Sine, 460}, {Shape::Sine, 460}});
        QCOMPARE(ui->Button3->text(), QStringLiteral("Beispiel"));
        QCOMPARE(ui->SETonschritt->value(), 0);
    }

    // Thousands of clicks on ">" queued while "dauernd" plays: each still
    // moves the slider, no play loop starts deeper than one inside the
    // running one, and the running loop plays where the slider now stands.
    void queuedClicksNestNoDeeperThanOneLoop()
    {
        constexpr int kClicks = 3000;
        int deepest = 0, deepestPump = 0;
        QList<int> positions;
        // Depths are sampled while a tone sounds, which is when nested loops and pumps are at
        // their deepest.
        output.during = [&](int n) {
            deepest = std::max(deepest, PlayLoopDepth());
            deepestPump = std::max(deepestPump, PumpDepth());
            positions << ui->TrackBar2->position();
            // The whole batch is queued during the first tone, so the clicks meet a loop that is
            // already running.
            if (n == 0)
                for (int k = 0; k < kClicks; ++k)
                    Later([&] { ui->Bhoeher->click(); });
            if (n == 3)
                Later([&] { ui->CheckBox1->click(); });
        };
        ui->CheckBox1->click(); // "dauernd"
        QCOMPARE(deepest, 2); // the running loop and one inside it
        // However many clicks wait, message pumps nest no deeper than three.
        QVERIFY2(deepestPump <= 3, qPrintable(QString::number(deepestPump)));
        // Every click took its step (0 counts as 1 Hz) from 440 Hz.
        int expected = 5000;
        // The target is stepped one click at a time, not computed as 440 + 3000 Hz: each step
        // lands on a whole slider position, and the rounding adds up.
        for (int k = 0; k < kClicks; ++k)
            expected = SweepStep(expected, 1);
        QCOMPARE(ui->TrackBar2->position(), expected);
        QCOMPARE(positions.last(), expected);
        QCOMPARE(output.plays.back().image, Image({Shape::Sine, FrequencyAt(expected)}));
        // The count must be back at zero once the outer click has returned, or later play calls
        // would believe that a loop is still running.
        QCOMPARE(PlayLoopDepth(), 0);
    }

    // The frequency slider tells a screen reader its frequency, following
    // every move.
    void frequencySliderSaysItsFrequency()
    {
        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(ui->TrackBar2);
        QVERIFY(slider && slider->valueInterface());
        QCOMPARE(slider->role(), QAccessible::Slider);
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("440 Hz"));
        ui->TrackBar2->setPosition(10000);
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("25000 Hz"));
        // Moves the slider as a screen reader would. The value interface counts in slider
        // positions, 0 to 10000, while the spoken text is in hertz, so position 0 reads "1 Hz".
        // The move must also reach CurrentFrequency.
        slider->valueInterface()->setCurrentValue(0);
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("1 Hz"));
        QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("1 Hz"));
        QCOMPARE(slider->valueInterface()->currentValue().toInt(), 0);
        QCOMPARE(double(CurrentFrequency), 1.0);
    }

    // Enter on a focused push button clicks it, as Space does.
    void enterClicksTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterClicksTheFocusedButton()
    {
        QFETCH(int, key);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        ui->Button1->setFocus();
        QTest::keyClick(ui->Button1, Qt::Key(key));
        // Exactly one tone: a key handled both by the button and by the window would play two.
        QCOMPARE(output.plays.size(), size_t(1));
    }

    void sweepWrapsAtTheTop()
    {
        ui->SETonschritt->setValue(1);
        // Near the top, neighbouring positions lie 20 Hz apart: 9999 is 24980 Hz and 10000 is
        // 25000 Hz. A step of 1 Hz therefore still has to advance one whole position, or the sweep
        // would stay stuck here.
        ui->TrackBar2->setPosition(9999);
        QCOMPARE(double(CurrentFrequency), 24980.0);
        QList<int> positions;
        output.during = [&](int n) {
            positions << ui->TrackBar2->position();
            if (n == 1)
                Later([&] { ui->CheckBox1->click(); });
        };
        ui->CheckBox1->click();
        // After the top the sweep goes on at the bottom: 2 Hz is one step of 1 Hz above the 1 Hz
        // of position 0. The tone added by the untick is left out of the comparison.
        QCOMPARE(positions.mid(0, 2), (QList<int>{10000, 147}));
        QCOMPARE(output.plays[0].image, Image({Shape::Sine, 25000}));
        QCOMPARE(output.plays[1].image, Image({Shape::Sine, 2}));
    }

    void stepButtons_data()
    {
        // A step button moves the frequency and the play loop then adds the field's step once
        // more, so ">" by 5 gives 440 + 5 + 5 = 450 and ">" by -3 gives 434. The "<" rows fit two
        // steps down and one up: 440 - 10 + 5 = 435. With 0 in the field the button counts 1 Hz
        // and the loop adds nothing, hence 441 and 438.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("captions");
        QTest::newRow("> by 0") << 0 << "Bhoeher" << 441 << "< >";
        QTest::newRow("< by 0") << 0 << "Btiefer" << 438 << "< >";
        QTest::newRow("> by 5") << 5 << "Bhoeher" << 450 << "-5 +5";
        QTest::newRow("< by 5") << 5 << "Btiefer" << 435 << "-5 +5";
        QTest::newRow("> by -3") << -3 << "Bhoeher" << 434 << "+3 -3";
    }
    void stepButtons()
    {
        QFETCH(int, step);
        QFETCH(QString, button);
        QFETCH(int, frequency);
        QFETCH(QString, captions);
        ui->SETonschritt->setValue(step);
        QCOMPARE(ui->Btiefer->text() + " " + ui->Bhoeher->text(), captions);
        // Looks the button up by object name, so the names in the rows must match those set on the
        // form; findChild returns null for an unknown one.
        w->findChild<QPushButton *>(button)->click();
        expectTones({{Shape::Sine, static_cast<long double>(frequency)}});
        QCOMPARE(double(CurrentFrequency), double(frequency));
        QCOMPARE(w->stepColour(), 255); // red during the tone after a step click
        // The colour lasts until the next play that does not come from a step button.
        ui->Button1->click();
        QCOMPARE(w->stepColour(), kWhite);
    }

    void stepAtTheBottom()
    {
        // Position 0 is 1 Hz, the lowest frequency. A step down from there stays put and still
        // plays its tone.
        ui->TrackBar2->setPosition(0);
        ui->Btiefer->click();
        expectTones({{Shape::Sine, 1}});
    }

    void emptyStepFieldReadsAsMinus100()
    {
        // With the step read as -100 the captions swap signs, and "höher" goes down: 440 - 100 -
        // 100 = 240 Hz.
        ui->SETonschritt->typeText(QString());
        QCOMPARE(ui->Btiefer->text(), QStringLiteral("+100"));
        QCOMPARE(ui->Bhoeher->text(), QStringLiteral("-100"));
        ui->Bhoeher->click(); // -100 by the click, -100 by the play loop
        expectTones({{Shape::Sine, 240}});
    }

    void downwardSweepEndsWithAnError()
    {
        // 20 Hz is checked below because the sweep relies on it: the first step gives 10 Hz, the
        // second would give 0 and plays as 1 Hz, and the next attempt ends in the error. That
        // error stops the loop, so this test needs no hook to untick the box.
        ui->TrackBar2->setPosition(PositionFor(20));
        QCOMPARE(double(CurrentFrequency), 20.0);
        ui->SETonschritt->setValue(-10);
        ui->CheckBox1->click();
        expectTones({{Shape::Sine, 10}, {Shape::Sine, 1}});
        QCOMPARE(sink.errors, QStringList{"Ungültige Gleitkommaoperation"});
    }

    void hoeherWerdendAtTheLimit()
    {
        ui->SETonschritt->setValue(100);
        // Noted from within the first tone, since the box is unticked again by the time the call
        // returns.
        bool tickedWhilePlaying = false;
        output.during = [&](int n) {
            if (n != 0)
                return;
            tickedWhilePlaying = ui->CheckBox1->ticked();
            Later([&] { ui->CheckBox1->click(); });
        };
        Guarded([&] { w->Label3Click(); }); // the field stays at 100; "dauernd" starts a sweep
        QCOMPARE(ui->SETonschritt->value(), 100);
        QVERIFY(tickedWhilePlaying);
        // 540 Hz is the sweep's first step of 100. The untick queued during it plays one more
        // pass, which steps again to 640 Hz.
        expectTones({{Shape::Sine, 540}, {Shape::Sine, 640}});
    }

    void erweitertThenAusgangswerte()
    {
        ui->Button4->click();
        expectTones({{Shape::Square, 440}});
        QVERIFY(!ui->GroupBox1->isHidden());
        QVERIFY(!ui->Button5->isHidden());
        QVERIFY(ui->RBrechteck->selected());
        QCOMPARE(ui->Button4->text(), QStringLiteral("Ausgangswerte"));

        // Volume, frequency and length are all moved away from their defaults, so that the second
        // click has something to put back. The expected 440 Hz in both sine tones shows that the
        // frequency is restored before the first of them.
        ui->TrackBar1->setPosition(80);
        ui->TrackBar2->setPosition(6000);
        ui->SEDauer->setValue(20);
        output.plays.clear();
        ui->Button4->click();
        // The shape changes before the length is reset: the first sine tone is still short.
        expectTones({{Shape::Sine, 440, 20}, {Shape::Sine, 440, 50}});
        QCOMPARE(ui->TrackBar1->position(), 50);
        QCOMPARE(ui->SEDauer->value(), 50);
        QCOMPARE(output.plays.back().left, uint16_t(32768));
        QVERIFY(ui->GroupBox1->isHidden());
        QCOMPARE(ui->Button4->text(), QStringLiteral("Erweitert"));
    }

    void erweitertThenAusgangswerteFromTheStart()
    {
        // The way back plays two sine tones even though the length is already 50: one tone on the
        // way out and two on the way back make three.
        ui->Button4->click();
        ui->Button4->click();
        expectTones({{Shape::Square, 440}, {Shape::Sine, 440}, {Shape::Sine, 440}});
    }

    void presetsAndSaving()
    {
        ui->Button4->click();
        ui->RBorgel->click();
        // Choosing a shape with a preset fills the six overtone fields; reading them as text
        // checks what the user sees.
        QStringList texts;
        for (QLineEdit *e : ui->Eoberton)
            texts << e->text();
        QCOMPARE(texts, (QStringList{"75", "50", "30", "15", "10", "5"}));
        output.plays.clear();
        // Saving also plays the tone, and the file must hold the same bytes that were played.
        ui->Button5->click();
        expectTones({{Shape::Overtone, 440, 50, ref::kOrgelWeights}});
        const QString name = Q(ProgramFolder()) + "orgel440hz.wav";
        QCOMPARE(sink.infos, QStringList{"Gespeichert:\r" + name});
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), output.plays[0].image);

        ui->RBextrem->click();
        texts.clear();
        for (QLineEdit *e : ui->Eoberton)
            texts << e->text();
        QCOMPARE(texts, (QStringList{"0", "0", "0", "0", "100", "0"}));
    }

    // Each shape saves under its own word; the name carries the whole hertz.
    void savedFileNames_data()
    {
        // An index into the shapes list in savedFileNames(), not a position on screen; the rows
        // and that list must be changed together.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("file");
        QTest::newRow("Sinus") << 0 << 0 << "sinus1hz.wav";
        QTest::newRow("Sägezahn") << 1 << 5000 << "saegezahn440hz.wav";
        QTest::newRow("Rechteck") << 2 << 5003 << "rechteck441hz.wav";
        QTest::newRow("Orgel") << 3 << 10000 << "orgel25000hz.wav";
        QTest::newRow("Extrem") << 4 << 5000 << "oberterz440hz.wav";
    }
    void savedFileNames()
    {
        QFETCH(int, button);
        QFETCH(int, position);
        QFETCH(QString, file);
        // Opens the extended view first, because the save button and the shape box are hidden in
        // the start state.
        ui->Button4->click();
        const QList<RadioButton *> shapes{ui->RBsinus, ui->RBzahn, ui->RBrechteck, ui->RBorgel, ui->RBextrem};
        shapes[button]->click();
        ui->TrackBar2->setPosition(position);
        // Changing shape has played tones and filled the records; from here on they hold just what
        // the save produces.
        output.plays.clear();
        sink.infos.clear();
        ui->Button5->click();
        const QString name = Q(ProgramFolder()) + file;
        QCOMPARE(sink.infos, QStringList{"Gespeichert:\r" + name});
        QCOMPARE(ReadWholeFile(name), output.plays.back().image);
    }

    void failedSaveKeepsTheEarlierFile()
    {
        ui->Button4->click();
        ui->Button5->click();
        const QString name = Q(ProgramFolder()) + "rechteck440hz.wav";
        // Taken before the second save, which plays again and so changes what back() refers to.
        const QByteArray good = output.plays.back().image;
        QCOMPARE(sink.infos, QStringList{"Gespeichert:\r" + name});
        sink.infos.clear();
        {
            // The limit holds for this block alone. It is smaller than the tone's file, so writing
            // fails part of the way, and the result of the first save must survive that.
            const FileSizeLimit nearlyFull(1000);
            ui->Button5->click();
        }
        QCOMPARE(sink.infos, QStringList{name + "\rkonnte nicht geschrieben werden.\r"
                                                "Kopieren Sie dieses (kleine) Programm in \"Eigene Dateien\"!"});
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == good);
    }

    void savingIntoAReadOnlyFolder()
    {
        const UnwritableFolder unwritable;
        services.setFolders(unwritable.path());
        ui->Button4->click();
        output.plays.clear();
        ui->Button5->click();
        // Put back before the first check: a failing check ends the test at once, and the shared
        // services would then keep the unwritable folder for the tests that follow.
        services.setFolders(folderPath);
        expectTones({{Shape::Square, 440}});
        QCOMPARE(sink.infos.size(), 1);
        QVERIFY(sink.infos[0].endsWith("rechteck440hz.wav\rkonnte nicht geschrieben werden.\r"
                                       "Kopieren Sie dieses (kleine) Programm in \"Eigene Dateien\"!"));
        // A failed save is told as a message, not through the error box, and the tone has played
        // regardless.
        QVERIFY(sink.errors.isEmpty());
    }

    void endeWithContinuousPlaysOneMoreTone()
    {
        // The click on "Ende" comes during the second tone. The loop still plays a third before
        // the generator window gives way to the start window.
        output.during = [&](int n) {
            if (n == 1)
                Later([&] { ui->Button2->click(); });
        };
        ui->CheckBox1->click();
        expectTones({{Shape::Sine, 440}, {Shape::Sine, 440}, {Shape::Sine, 440}});
        QVERIFY(!w->isVisible());
        QVERIFY(Form1->isVisible());
    }

    void endeDuringASingleTone()
    {
        // Without "dauernd" no loop goes on after the tone, so closing adds none: the count stays
        // at one.
        output.during = [&](int) { Later([&] { ui->Button2->click(); }); };
        ui->Button1->click();
        expectTones({{Shape::Sine, 440}});
        QVERIFY(Form1->isVisible());
    }

    void playButtonUnticksTheHoldBox()
    {
        Form1a->CheckBox1->setChecked(true); // no handler: only the state matters here
        ui->Button1->click();
        QVERIFY(!Form1a->CheckBox1->ticked());
    }

    void overtoneErrorsReachTheErrorBox()
    {
        // select() sets the shape without a click; the records are cleared afterwards so that the
        // counts below start from zero.
        ui->RBorgel->select();
        output.plays.clear();
        for (QLineEdit *e : ui->Eoberton)
            e->setText("0");
        // The -100 is what causes the division error: six zeros are accepted, as the last play
        // below shows. The error must come before any output, so no tone is recorded.
        ui->Eoberton[0]->setText("-100");
        ui->Button1->click();
        QCOMPARE(sink.errors, QStringList{"Division durch Null"});
        QVERIFY(output.plays.empty());
        // Text that is no number is replaced by "0" in the field, and the tone then plays with
        // that value.
        ui->Eoberton[0]->setText("abc");
        ui->Button1->click();
        QCOMPARE(ui->Eoberton[0]->text(), QStringLiteral("0"));
        QCOMPARE(output.plays.size(), size_t(1));
    }

    void plotFollowsTheSliders()
    {
        // A deep copy, because the sliders redraw the canvas and the comparison needs the picture
        // from before.
        const QImage before = ui->Image1->canvas().copy();
        ui->TrackBar2->setPosition(7500);
        QCOMPARE(double(CurrentFrequency), 3336.0);
        const QImage moved = ui->Image1->canvas().copy();
        QVERIFY(moved != before);
        // The volume changes the drawn curve as well, so the plot must differ again at the same
        // frequency.
        ui->TrackBar1->setPosition(100);
        QVERIFY(ui->Image1->canvas() != moved);
        QCOMPARE(ui->Label8->text(), QStringLiteral("100%"));
        QVERIFY(output.plays.empty()); // moving a slider starts no sound
    }
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestGeneratorWindow)
#include "tst_generatorwindow.moc"
