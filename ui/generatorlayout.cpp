/*
 * Builds the controls of the tone generator window and stacks them in horizontal bands. setup has
 * to run before anything else, since it fills the struct's pointers, which have no initial values;
 * the controls belong to their Qt parents, so nothing is deleted here. It connects no handlers, so
 * the owner can wire them once the start values are in place. arrange can then run repeatedly: it
 * works from what is hidden and from the fixed heights set by setup, and must run again after a
 * width change or after something in Panel2 is shown or hidden.
 */
#include "ui/generatorlayout.h"

#include "widgets/formkit.h"
#include "widgets/imagecontrol.h"
#include "widgets/spinedit.h"
#include "widgets/qtext.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The accessible name gives a screen reader a title for an area that shows none itself.
QWidget *Band(QWidget *parent, const char *name, const QString &accessible)
{
    auto *w = Named(new QWidget(parent), name);
    w->setAccessibleName(accessible);
    return w;
}

} // namespace

// The bands come first because the controls need them as parents. Whatever starts hidden is hidden
// here, so that the first arrange leaves no room for it.
void GeneratorLayout::setup(QWidget *window)
{
    Panel2 = Band(window, "Panel2", QStringLiteral("Bedienleiste"));
    Panel1 = Band(window, "Panel1", QStringLiteral("Obertöne"));
    Panel3 = Band(window, "Panel3", QStringLiteral("Amplitude"));
    Panel4 = Band(window, "Panel4", QStringLiteral("Frequenz"));

    // Panel2: the control bar, in tab order.
    Button2 = MakeButton(Panel2, "Button2", QStringLiteral("Ende"), QRect(0, 6, 80, 31));
    SpinEdit2 = Placed(new SpinEdit(0, 0, 10, 1, Panel2), "SpinEdit2", 768, 25, 70, 26);
    Describe(SpinEdit2, QStringLiteral("Maßstab für die Zeichnung, waagerecht"));
    SpinEdit3 = Placed(new SpinEdit(0, 0, 4, 1, Panel2), "SpinEdit3", 857, 25, 60, 26);
    Describe(SpinEdit3, QStringLiteral("Maßstab für die Zeichnung, senkrecht"));
    Button1 = MakeButton(Panel2, "Button1", QStringLiteral("Spiele einmal"), QRect(89, 6, 99, 31));
    Button4 = MakeButton(Panel2, "Button4", QStringLiteral("Erweitert"), QRect(581, 6, 109, 31));
    // With 0 to 1000 hundredths the longest tone is ten seconds; the start value 50 is half a
    // second.
    SEDauer = Placed(new SpinEdit(0, 1000, 50, 1, Panel2), "SEDauer", 926, 25, 60, 26);
    Describe(SEDauer, QStringLiteral("Dauer in Hundertstelsekunden"));
    GroupBox1 = Placed(new QGroupBox(Panel2), "GroupBox1", 256, 44, 415, 37);
    GroupBox1->setAccessibleName(QStringLiteral("Wellenform"));
    // Hidden together with Button5. Button4Click reads Button5's hidden state as its mode, so both
    // must start out hidden.
    GroupBox1->hide();
    CheckBox1 = Placed(new CheckBox(QStringLiteral("dauernd"), Panel2), "CheckBox1", 207, 11, 80, 16);
    Button5 = MakeButton(Panel2, "Button5", QStringLiteral("Als WAV-Datei speichern"), QRect(59, 50, 169, 31));
    Button5->hide();
    // Negative steps make the tone fall from pass to pass; 0 keeps the pitch.
    SETonschritt = Placed(new SpinEdit(-100, 100, 0, 1, Panel2), "SETonschritt", 394, 10, 60, 26);
    Describe(SETonschritt, QStringLiteral("Schrittweite"));
    Button3 = MakeButton(Panel2, "Button3", QStringLiteral("Beispiel"), QRect(463, 10, 80, 31));
    // The order is that of creation, not of the positions: from Button2 at the left edge the focus
    // goes to SpinEdit2 at 768 and then back to Button1 at 89.
    SetTabOrder({Button2, SpinEdit2, SpinEdit3, Button1, Button4, SEDauer, GroupBox1, CheckBox1,
                          Button5, SETonschritt, Button3});

    Label10 = MakeLabel(Panel2, "Label10", QStringLiteral("Maßstab für die Zeichnung"), 758, 4);
    Label1 = MakeLabel(Panel2, "Label1", QStringLiteral("Dauer"), 945, 4);
    Label2 = MakeLabel(Panel2, "Label2", QStringLiteral("/100s"), 985, 31);
    const QString stepHint = QStringLiteral("Klick erhöht die Schrittweite um 1");
    Label3 = MakeClickLabel(Panel2, "Label3", QStringLiteral("höher werdend"), 295, 1, stepHint);
    Label7 = MakeClickLabel(Panel2, "Label7", QStringLiteral("mit Schrittweite"), 295, 18, stepHint);

    // The wave shapes.
    const int shapeLeft[] = {10, 79, 167, 256, 325};
    RBsinus = Named(new RadioButton(QStringLiteral("Sinus"), GroupBox1), "RBsinus");
    RBrechteck = Named(new RadioButton(QStringLiteral("Rechteck"), GroupBox1), "RBrechteck");
    RBzahn = Named(new RadioButton(QStringLiteral("Sägezahn"), GroupBox1), "RBzahn");
    RBorgel = Named(new RadioButton(QStringLiteral("Orgel"), GroupBox1), "RBorgel");
    RBextrem = Named(new RadioButton(QStringLiteral("Extrem"), GroupBox1), "RBextrem");
    // Must stay in the order of shapeLeft, as one index serves both.
    RadioButton *shapes[] = {RBsinus, RBrechteck, RBzahn, RBorgel, RBextrem};
    // RBsinus reaches from 10 to its neighbour at 79, so it gets 69 design units less 2 pixels.
    // RBextrem has no neighbour; the group box's width of 415 bounds it instead, giving 90 units
    // less 2 pixels.
    for (int i = 0; i < 5; ++i) {
        shapes[i]->move(du(shapeLeft[i]), du(10));
        // Each caption ends before the next button's circle.
        FitWidth(shapes[i], du((i < 4 ? shapeLeft[i + 1] : 415) - shapeLeft[i]) - 2);
    }
    Describe(RBorgel, RBorgel->text(), QStringLiteral("Obertonreich"));
    Describe(RBextrem, RBextrem->text(),
             QStringLiteral("Der 5. Oberton (Terz in der 2. Oktav)) extrem strark"));
    // One shape must be selected from the start, because shapeButton reports Extrem when it finds
    // none of the others selected.
    RBsinus->setChecked(true);

    // Panel1: the overtone percentages, hidden for good.
    Panel1->setFixedHeight(du(31));
    Label4 = MakeLabel(Panel1, "Label4", QStringLiteral("Obertöne in %"), 0, 6);
    const int overtoneLeft[] = {89, 118, 148, 177, 207, 236};
    // Though hidden, these fields hold the data: the Orgel and Extrem buttons write percentages
    // into them and readOvertoneWeights reads them back.
    for (int k = 0; k < 6; ++k) {
        const QByteArray name = "Eoberton" + QByteArray::number(k + 1);
        Eoberton[k] = Placed(new QLineEdit(QStringLiteral("0"), Panel1), name.constData(), overtoneLeft[k], 2, 30, 24);
        Describe(Eoberton[k], QStringLiteral("Oberton %1 in %").arg(k + 1));
        Eoberton[k]->hide();
    }
    Panel1->hide();

    // Panel3: amplitude.
    Label5 = MakeLabel(Panel3, "Label5", QStringLiteral("Amplitude"), 0, 15);
    TrackBar1 = Placed(new TrackBar(0, 100, 50, 1, Panel3), "TrackBar1", 69, 4, 923, 37);
    Describe(TrackBar1, QStringLiteral("Amplitude"),
             QStringLiteral("Lautstärkeregler (Die Lautstärke wird noch von Ihrer Anlage mitbestimmt)"));
    Label8 = MakeLabel(Panel3, "Label8", QStringLiteral("100 %"), 1004, 10);

    // Panel4: frequency.
    Label6 = MakeLabel(Panel4, "Label6", QStringLiteral("Frequenz"), 0, 15);
    // The positions 0 to 10000 are not hertz; FrequencyAt converts them.
    TrackBar2 = Placed(new TrackBar(0, 10000, 5000, 100, Panel4), "TrackBar2", 69, 4, 923, 37);
    Describe(TrackBar2, QStringLiteral("Frequenz"), QStringLiteral("Frequenz"));
    Label9 = MakeClickLabel(Panel4, "Label9", QStringLiteral("tiefer höher"), 994, 0, QStringLiteral("Klick: +1"));
    const QString stepButtonHint = QStringLiteral("Schrittweite siehe \"höher werdend\"");
    Btiefer = MakeButton(Panel4, "Btiefer", QStringLiteral("<"), QRect(994, 20, 31, 30), QStringLiteral("tiefer"));
    Bhoeher = MakeButton(Panel4, "Bhoeher", QStringLiteral(">"), QRect(1034, 20, 31, 30), QStringLiteral("höher"));
    Describe(Btiefer, QStringLiteral("tiefer"), stepButtonHint);
    Describe(Bhoeher, QStringLiteral("höher"), stepButtonHint);

    Image1 = Named(new ImageControl(window), "Image1");
    Image1->setAccessibleName(QStringLiteral("Wellenbild"));

    for (QWidget *w : {Panel2, Panel1, Panel3, Panel4, static_cast<QWidget *>(Image1)})
        w->setAttribute(Qt::WA_NoSystemBackground, false);
    // arrange reads these heights back and keeps them. Panel2 gets none, as its height follows
    // from its contents.
    Panel3->setFixedHeight(du(51));
    Panel4->setFixedHeight(du(50));
    Image1->setFixedHeight(du(197));
}

void GeneratorLayout::arrange(int clientWidth)
{
    int bottom = 0;
    // isHidden is true just for what was hidden explicitly, or for a window; isVisible would be
    // false for every control until the window is shown, and the first arrange would find an empty
    // band.
    for (QObject *o : Panel2->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isHidden())
            bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    int y = 0;
    // By the design positions the spin edits end at 25 + 26 = 51; once the wave shapes (44 + 37)
    // and Button5 (50 + 31) are shown, the band has to reach 81.
    Panel2->setGeometry(0, y, clientWidth, bottom + du(1));
    y += Panel2->height();
    // While Panel1 is hidden, y stays put and Panel3 follows Panel2 directly.
    if (!Panel1->isHidden()) {
        Panel1->setGeometry(0, y, clientWidth, Panel1->height());
        y += Panel1->height();
    }
    Panel3->setGeometry(0, y, clientWidth, Panel3->height());
    y += Panel3->height();
    Panel4->setGeometry(0, y, clientWidth, Panel4->height());
    y += Panel4->height();
    // The image is moved but not resized; its width is up to the window.
    Image1->move(0, y);
}
