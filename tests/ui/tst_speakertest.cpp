// The loudspeaker test driven through the start window, with the recording
// output: the chords, the silent generator tones, the picture, and the
// windows working together.

#include "ui/banner.h"
#include "ui/forms.h"
#include "ui/startwindow.h"
#include "ui/generatorwindow.h"
#include "kit/fixtures.h"
#include "kit/recordingoutput.h"
#include "kit/reference.h"
#include "ui/pitchgridwindow.h"
#include "widgets/controls.h"
#include "base/programfolder.h"
#include "widgets/spinedit.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace {


struct ChordSpec {
    int duration;
    std::vector<long double> voices;
};
const ChordSpec kChords[] = {{150, {294.2L, 352, 440}},         {50, {294.2L, 352, 440}},
                             {100, {294.2L, 393.5L, 470.8L, 658}}, {150, {275, 393.5L, 440, 658}},
                             {50, {275, 393.5L, 440, 658}},        {200, {294.2L, 352, 440, 588.5L}}};

// A chord straight from the formulas: the sum of the organ samples of its voices.
QByteArray ReferenceChord(const ChordSpec &c)
{
    return ref::Image(c.duration * 441, [&](int32_t i) {
        int64_t sum = 0;
        for (long double f : c.voices)
            sum += ref::Sample(3, ref::kOrgelWeights, f * (long double)i);
        return ref::Check16(sum);
    });
}

QList<QByteArray> Images(const RecordingOutput &out)
{
    QList<QByteArray> images;
    for (const RecordedPlay &p : out.plays)
        images << p.image;
    return images;
}


} // namespace

class TestSpeakerTest : public QObject {
    Q_OBJECT
    TestServices services;
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    const QString folderPath = services.folder();
    GeneratorLayout *gen = nullptr;

private slots:
    void init()
    {
        output.plays.clear();
        output.during = nullptr;
        sink.errors.clear();
        CreateForms();
        gen = &Form1tongenerator->ui;
        Form1->show();
    }
    void cleanup()
    {
        output.during = nullptr;
        DestroyForms();
    }

    void playsTheSixChordsBetweenTwoSilentTones()
    {
        Form1->Button5->click();
        QVERIFY(sink.errors.isEmpty());
        QCOMPARE(output.plays.size(), size_t(8));
        // The organ tone that "Orgel" plays on selection, and the sine tone at
        // the end, both at volume 0.
        QCOMPARE(output.plays.front().frames(), 50 * 441);
        QCOMPARE(output.plays.back().frames(), 50 * 441);
        for (const RecordedPlay *p : {&output.plays.front(), &output.plays.back()}) {
            QCOMPARE(p->left, uint16_t(0));
            QCOMPARE(p->right, uint16_t(0));
        }
        for (int k = 0; k < 6; ++k) {
            const RecordedPlay &p = output.plays[k + 1];
            QCOMPARE(p.left, uint16_t(65535));
            QCOMPARE(p.right, uint16_t(65535));
            QVERIFY2(p.image == ReferenceChord(kChords[k]), qPrintable(QStringLiteral("chord %1").arg(k + 1)));
        }
        QFile wav(Q(ProgramFolder()) + "test.wav");
        QVERIFY(wav.open(QIODevice::ReadOnly));
        QVERIFY(wav.readAll() == ReferenceChord(kChords[5]));
    }

    void leavesTheWindowsAsDocumented()
    {
        Form1a->CheckBox1->setTicked(true);
        QCOMPARE(Form1a->ui.SpinEdit1->value(), 5000);
        gen->TrackBar1->setPosition(30);
        Form1->Button5->click();
        QVERIFY(!Form1a->CheckBox1->ticked());
        QCOMPARE(Form1a->ui.SpinEdit1->value(), 1000);
        QVERIFY(gen->RBsinus->selected());
        QCOMPARE(gen->TrackBar1->position(), 100);
        QCOMPARE(output.left, uint16_t(65535));
        QCOMPARE(output.right, uint16_t(65535));
        QVERIFY(!gen->CheckBox1->ticked());
        QVERIFY(Form1->Button5->isVisible());
        QVERIFY(Form1->Label1->isHidden());
        QVERIFY(Form1->RichEdit1->isHidden());
        QVERIFY(Form1->bannerShown());
    }

    void labelTakesTheButtonsPlaceDuringTheTest()
    {
        bool labelShown = false, buttonHidden = false, boxHidden = false;
        output.during = [&](int n) {
            if (n != 3)
                return;
            labelShown = Form1->Label1->isVisible() && Form1->Label1->x() == Form1->Button5->x();
            buttonHidden = Form1->Button5->isHidden();
            boxHidden = Form1->RichEdit1->isHidden();
        };
        Form1->Button5->click();
        QVERIFY(labelShown);
        QVERIFY(buttonHidden);
        QVERIFY(boxHidden);
    }

    // Started from the keyboard, the test leaves the focus where a Space does
    // nothing: not on "Homepage speziell", which opens a web page.
    void focusStaysHarmless()
    {
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Button5->setFocus();
        QTest::keyClick(Form1->Button5, Qt::Key_Space);
        QCOMPARE(output.plays.size(), size_t(8));
        QVERIFY(!Form1->Button3->hasFocus());
        const QWidget *focus = QApplication::focusWidget();
        QVERIFY(!qobject_cast<const QAbstractButton *>(focus) || focus == Form1->Button5);
    }

    // The label is not cut.
    void labelShowsItsWholeText()
    {
        QVERIFY(Form1->Label1->sizeHint().width() <= Form1->Label1->width());
        QVERIFY(Form1->Button5->x() + Form1->Label1->width() < Form1->Button6->x());
    }

    void withOrgelSelectedNoSilentToneBeforeTheChords()
    {
        gen->RBorgel->select(); // plays its tone and reads the organ weights
        output.plays.clear();
        Form1->Button5->click();
        QCOMPARE(output.plays.size(), size_t(7));
        QVERIFY(output.plays[0].image == ReferenceChord(kChords[0]));
    }

    void twiceTheSame()
    {
        Form1->Button5->click();
        const QList<QByteArray> first = Images(output);
        output.plays.clear();
        Form1->Button5->click();
        QCOMPARE(Images(output), first);
    }

    void unwritableFolderEndsAfterTheFirstChord()
    {
        const UnwritableFolder unwritable;
        services.setFolders(unwritable.path());
        Form1->Button5->click();
        services.setFolders(folderPath);
        QCOMPARE(output.plays.size(), size_t(2)); // the silent organ tone, the first chord
        QVERIFY(output.plays[1].image == ReferenceChord(kChords[0]));
        QCOMPARE(sink.errors,
                 QStringList{"Datei " + unwritable.path() + "/test.wav kann nicht erstellt werden"});
        QVERIFY(Form1->Button5->isHidden());
        QVERIFY(Form1->Label1->isVisible());
        QVERIFY(Form1->RichEdit1->isHidden());
        QCOMPARE(gen->TrackBar1->position(), 100);
        QVERIFY(gen->RBorgel->selected());
    }

    void pictureBesideTheAdvertLines()
    {
        Form1->Button5->click();
        const QImage shot = Form1->grab().toImage();
        const QColor colour(162, 2, 106);
        // Below the bar by 20 design units, scaled as the bar: (74 + 20) × 0.8.
        QCOMPARE(Form1->Panel1->height(), 59);
        const int o = 75;
        const QStringList lines = QString::fromLatin1(kBannerPicture).split("\r\n");
        QCOMPARE(lines.size(), 78);
        int plus = 0;
        for (int i = 0; i < lines.size(); ++i)
            for (int j = 0; j < lines[i].size(); ++j) {
                const QRgb pixel = shot.pixel(o + j + 1, o + i);
                if (lines[i][j] == '+') {
                    ++plus;
                    QCOMPARE(QColor(pixel), colour);
                } else {
                    QVERIFY(QColor(pixel) != colour);
                }
            }
        QCOMPARE(plus, 3054);
        QCOMPARE(QColor(shot.pixel(Form1->width() - 5, Form1->height() - 5)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(0, Form1->height() - 5)), QColor(Qt::black));
        // Some text of the advert lines lies right of the picture.
        bool text = false;
        for (int x = 300; x < 400 && !text; ++x)
            for (int y = 110; y < 125 && !text; ++y)
                text = QColor(shot.pixel(x, y)).lightness() < 100;
        QVERIFY(text);
    }

    void pictureStaysUntilTheTextBoxIsShown()
    {
        Form1->Button5->click();
        Form1->repaint();
        QVERIFY(Form1->bannerShown());
        QTest::mouseClick(Form1, Qt::LeftButton, {}, QPoint(Form1->width() - 20, Form1->height() - 20));
        QVERIFY(Form1->RichEdit1->isVisible());
        QVERIFY(!Form1->bannerShown());
    }

    void hintDuringTheTestGoesOn()
    {
        output.during = [&](int n) {
            if (n == 2)
                Later([] { Form1->Button4->click(); });
        };
        Form1->Button5->click();
        QCOMPARE(output.plays.size(), size_t(8));
        QVERIFY(Form1->RichEdit1->isVisible());
        QVERIFY(Form1->RichEdit1->toPlainText().contains(QStringLiteral("Hörspektrum")));
    }

    // "Beenden" during the test: the chords go on with the window as the
    // test shows it, and the program ends when the test is over.
    void beendenDuringTheTestWaitsForTheLastChord()
    {
        QList<bool> shown;
        output.during = [&](int n) {
            shown << (Form1->isVisible() && Form1->Label1->isVisible());
            if (n == 2)
                Later([] { Form1->Bende->click(); });
        };
        Form1->show();
        Form1->Button5->click();
        QCOMPARE(output.plays.size(), size_t(8));
        QCOMPARE(shown.mid(1, 6), QList<bool>(6, true));
        QVERIFY(Form1->isVisible()); // as the test left it, until the program ends
        QVERIFY(Form1->Button5->isVisible());
    }

    void generatorLoopNestedInTheTest()
    {
        // "Spiele einmal" clicked during a chord plays its tone at the next
        // chord boundary, inside the test, and the test goes on.
        output.during = [&](int n) {
            if (n == 2)
                Later([this] { gen->Button1->click(); });
        };
        Form1->Button5->click();
        QCOMPARE(output.plays.size(), size_t(9));
        QCOMPARE(output.plays[3].frames(), 50 * 441); // the generator's tone between chords 2 and 3
        QVERIFY(output.plays[4].image == ReferenceChord(kChords[2]));
    }
};

QTEST_MAIN(TestSpeakerTest)
#include "tst_speakertest.moc"
