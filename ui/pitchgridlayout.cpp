/*
 * Builds the pitch-grid window's controls and keeps them placed. setup() must run first: it
 * creates the widgets and stores the pointers that the other two methods use. The strip's controls
 * have fixed places inside Panel1, while Panel1 and the grid are direct children of the window and
 * are moved by arrange() for a given client size. stripWidth() measures the controls as they now
 * stand, so the window can avoid becoming narrower than its strip.
 */
#include "ui/pitchgridlayout.h"

#include "widgets/edits.h"
#include "widgets/formkit.h"
#include "widgets/stringgrid.h"
#include "widgets/spinedit.h"
#include "widgets/qtext.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// The parents given here own the widgets, so the struct's raw pointers stay valid only as long as
// the window lives.
void PitchGridLayout::setup(QWidget *window)
{
    Panel1 = Placed(new QWidget(window), "Panel1", 0, 0, 586, 70);
    Panel1->setAccessibleName(QStringLiteral("Bedienleiste"));

    Bschliessen = MakeButton(Panel1, "Bschliessen", QStringLiteral("Zurück"), QRect(0, 0, 92, 27), QString(),
                             QStringLiteral("Beendet das Programm"));

    const QString lengthHint = QStringLiteral("Einstellung für die Dauer des Tones in Millisekunden");
    Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("Länge [ms]"), 98, 5, lengthHint);
    SpinEdit1 = Placed(new SpinEdit(0, 0, 1000, 100, Panel1), "SpinEdit1", 167, 0, 71, 26);
    Describe(SpinEdit1, Label1->text(), lengthHint);

    const QString freqHint =
        QStringLiteral("Geben Sie die Frequenz ein und schließen Sie mit der Eingabetaste ab");
    Label2 = MakeLabel(Panel1, "Label2", QStringLiteral("Frequenz[Hz]"), 246, 6, freqHint);
    EFrequenz = Placed(new Edit(Panel1), "EFrequenz", 335, 0, 50, 24);
    Describe(EFrequenz, Label2->text(), freqHint);

    CheckBox1 = Placed(new CheckBox(QStringLiteral("Aushalten"), Panel1), "CheckBox1", 384, 0, 90, 21);
    Describe(CheckBox1, CheckBox1->text(),
             QStringLiteral("Wenn Häkchen, dann wird der Ton immer wieder wiederholt"));
    BStop = MakeButton(Panel1, "BStop", QStringLiteral("Stop"), QRect(473, 0, 70, 27), QString(),
                       QStringLiteral("Stoppt die Wiederholungen"));

    ComboBox1 = Placed(new ComboBox(Panel1), "ComboBox1", 551, 0, 120, 24);
    // The wording matters beyond display: the window passes the chosen text to ModeOf, and
    // FillPitchGrid looks for "Dez" in it.
    ComboBox1->addItems({QStringLiteral("Halbtöne"), QStringLiteral("Viertelstöne"), QStringLiteral("Dezimal Halb"),
                         QStringLiteral("Dezimal Viertel"), QStringLiteral("Dezimal  1/20")});
    ComboBox1->setText(QStringLiteral("Halbtöne"));
    Describe(ComboBox1, QStringLiteral("Art der Unterteilung"), QStringLiteral("Art der Unterteilung"));

    SEKammerton = Placed(new SpinEdit(0, 0, 440, 1, Panel1), "SEKammerton", 670, 0, 61, 26);
    Describe(SEKammerton, QStringLiteral("Kammerton in Hz"));

    Label3 = MakeLabel(Panel1, "Label3", QStringLiteral("Lautstärke"), 0, 39);
    TrackBar1 = Placed(new TrackBar(0, 100, 50, 1, Panel1), "TrackBar1", 69, 30, 493, 36);
    Describe(TrackBar1, Label3->text(),
             QStringLiteral("Lautstärkeregler (Die Lautstärke wird noch von Ihrer Anlage mitbestimmt)"));
    LLaut = MakeLabel(Panel1, "LLaut", QStringLiteral("50%"), 576, 37);
    QFont big = LLaut->font();
    big.setPixelSize(du(17));
    LLaut->setFont(big);
    LLaut->setAccessibleName(QString()); // its caption, "50%", is its name
    LLaut->setText(QStringLiteral("100%")); // the widest caption ends before the side boxes
    // The font is fitted to 613 - 576 - 2 = 35 design units, the room between this label and
    // CBlinks. It is fitted with "100%" in place, so that no later volume from 0 to 100 runs into
    // the boxes.
    FitWidth(LLaut, du(613 - 576 - 2));
    LLaut->setText(QStringLiteral("50%"));
    LLaut->adjustSize();

    CBlinks = Placed(new CheckBox(QStringLiteral("links"), Panel1), "CBlinks", 613, 30, 61, 18);
    CBlinks->setChecked(true);
    CBrechts = Placed(new CheckBox(QStringLiteral("rechts"), Panel1), "CBrechts", 613, 49, 61, 19);
    CBrechts->setChecked(true);

    StringGrid1 = new StringGrid(window);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setAccessibleName(QStringLiteral("Tonhöhen"));
    StringGrid1->setDefaultSizes(du(50), du(18));
    // Column and row count from 0, speech from 1: the text "440" in column 0, row 2 is described
    // as "440, Oktave 1, Stufe 3".
    StringGrid1->setCellDescription([](int col, int row, const QString &text) {
        return QStringLiteral("%1, Oktave %2, Stufe %3").arg(text).arg(col + 1).arg(row + 1);
    });
    StringGrid1->setSize(11, 13);
    StringGrid1->setBackground(Qt::white);
    StringGrid1->setCurrent(0, 0); // the focused cell is drawn as selected from the start

    Memo1 = new QPlainTextEdit(window);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Notizen"));
    Memo1->hide();

    // Memo1 is hidden and so has no place in the order.
    SetTabOrder({Bschliessen, SpinEdit1, EFrequenz, CheckBox1, BStop, ComboBox1, SEKammerton,
                          TrackBar1, CBlinks, CBrechts, StringGrid1});
}

int PitchGridLayout::stripWidth() const
{
    // isHidden() is tested rather than isVisible(), because the children of a window not yet shown
    // are not visible and would all be skipped. QRect::right() is left + width - 1, hence the + 1.
    int right = 0;
    for (const QObject *o : Panel1->children())
        if (const auto *w = qobject_cast<const QWidget *>(o); w && !w->isHidden())
            right = std::max(right, w->geometry().right() + 1);
    return right + du(4);
}

void PitchGridLayout::arrange(QSize client)
{
    Panel1->setGeometry(0, 0, client.width(), du(70));
    // A client area lower than the strip gives the grid height 0 instead of a negative one.
    StringGrid1->setGeometry(0, du(70), client.width(), std::max(0, client.height() - du(70)));
}
