/*
 * Builds the window's controls at fixed design positions and fits them to the client area. setup()
 * has to run first, because stripWidth() and arrange() use the pointers it stores. The panel is a
 * strip 70 units high, and the grid takes the height left below it. Panel, grid and memo are
 * children of the window and the controls are children of the panel, so Qt deletes them with their
 * parents.
 */
#include "app/pitchgridlayout.h"

#include "platform/controls.h"
#include "platform/design.h"
#include "platform/spinedit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Hands back the pointer in its own type, so a control is created, named, placed and stored in one
// expression. `r` is relative to the parent.
template <typename W>
W *named(W *w, const char *name, QRect r)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(r);
    return w;
}

// Only a corner is given, since adjustSize() takes the size from the text; a later change of text
// or font needs another adjustSize().
QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top,
              const QString &hint = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(du(left), du(top));
    l->adjustSize();
    Describe(l, text, hint);
    return l;
}

} // namespace

void PitchGridLayout::setup(QWidget *window)
{
    // The width of 586 is only a start, less than the controls need (SEKammerton ends at 670 + 61
    // = 731); arrange() replaces it with the client width.
    Panel1 = named(new QWidget(window), "Panel1", duRect(0, 0, 586, 70));
    Panel1->setAccessibleName(QStringLiteral("Bedienleiste"));

    Bschliessen = named(new QPushButton(QStringLiteral("Zurück"), Panel1), "Bschliessen", duRect(0, 0, 92, 27));
    Describe(Bschliessen, Bschliessen->text(), QStringLiteral("Beendet das Programm"));

    const QString lengthHint = QStringLiteral("Einstellung für die Dauer des Tones in Millisekunden");
    Label1 = label(Panel1, "Label1", QStringLiteral("Länge [ms]"), 98, 5, lengthHint);
    SpinEdit1 = named(new SpinEdit(0, 0, 1000, 100, Panel1), "SpinEdit1", duRect(167, 0, 71, 26));
    Describe(SpinEdit1, Label1->text(), lengthHint);

    const QString freqHint =
        QStringLiteral("Geben Sie die Frequenz ein und schließen Sie mit der Eingabetaste ab");
    Label2 = label(Panel1, "Label2", QStringLiteral("Frequenz[Hz]"), 246, 6, freqHint);
    EFrequenz = named(new Edit(Panel1), "EFrequenz", duRect(335, 0, 50, 24));
    Describe(EFrequenz, Label2->text(), freqHint);

    CheckBox1 = named(new CheckBox(QStringLiteral("Aushalten"), Panel1), "CheckBox1", duRect(384, 0, 90, 21));
    Describe(CheckBox1, CheckBox1->text(),
             QStringLiteral("Wenn Häkchen, dann wird der Ton immer wieder wiederholt"));
    BStop = named(new QPushButton(QStringLiteral("Stop"), Panel1), "BStop", duRect(473, 0, 70, 27));
    Describe(BStop, BStop->text(), QStringLiteral("Stoppt die Wiederholungen"));

    ComboBox1 = named(new ComboBox(Panel1), "ComboBox1", duRect(551, 0, 120, 24));
    ComboBox1->addItems({QStringLiteral("Halbtöne"), QStringLiteral("Viertelstöne"), QStringLiteral("Dezimal Halb"),
                         QStringLiteral("Dezimal Viertel"), QStringLiteral("Dezimal  1/20")});
    ComboBox1->setText(QStringLiteral("Halbtöne"));
    Describe(ComboBox1, QStringLiteral("Art der Unterteilung"), QStringLiteral("Art der Unterteilung"));

    SEKammerton = named(new SpinEdit(0, 0, 440, 1, Panel1), "SEKammerton", duRect(670, 0, 61, 26));
    Describe(SEKammerton, QStringLiteral("Kammerton in Hz"));

    Label3 = label(Panel1, "Label3", QStringLiteral("Lautstärke"), 0, 39);
    TrackBar1 = named(new TrackBar(0, 100, 50, 1, Panel1), "TrackBar1", duRect(69, 30, 493, 36));
    Describe(TrackBar1, Label3->text(),
             QStringLiteral("Lautstärkeregler (Die Lautstärke wird noch von Ihrer Anlage mitbestimmt)"));
    LLaut = label(Panel1, "LLaut", QStringLiteral("50%"), 576, 37);
    QFont big = LLaut->font();
    big.setPixelSize(du(17));
    LLaut->setFont(big);
    LLaut->setAccessibleName(QString()); // its caption, "50%", is its name
    LLaut->setText(QStringLiteral("100%")); // the widest caption ends before the side boxes
    // The room runs from this label's left edge at 576 to CBlinks at 613, less a gap of 2: 35
    // units.
    FitWidth(LLaut, du(613 - 576 - 2));
    LLaut->setText(QStringLiteral("50%"));
    LLaut->adjustSize();

    CBlinks = named(new CheckBox(QStringLiteral("links"), Panel1), "CBlinks", duRect(613, 30, 61, 18));
    CBlinks->setChecked(true);
    CBrechts = named(new CheckBox(QStringLiteral("rechts"), Panel1), "CBrechts", duRect(613, 49, 61, 19));
    CBrechts->setChecked(true);

    StringGrid1 = new StringGrid(window);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setAccessibleName(QStringLiteral("Tonhöhen"));
    StringGrid1->setDefaultSizes(du(50), du(18));
    // The grid counts from 0 and the description from 1: the top left cell reads "Oktave 1, Stufe
    // 1" after its text.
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

    // Has to follow the creation of the controls, because the list copies their pointers.
    SetTabOrder({Bschliessen, SpinEdit1, EFrequenz, CheckBox1, BStop, ComboBox1, SEKammerton,
                          TrackBar1, CBlinks, CBrechts, StringGrid1});
}

// The right edge of the furthest control plus a margin: at one pixel per unit SEKammerton ends at
// 731, which gives 735.
int PitchGridLayout::stripWidth() const
{
    int right = 0;
    // isHidden() is true only for hidden controls, while isVisible() would also be false for the
    // others until the window is shown. QRect::right() is the last column inside, hence the + 1.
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
