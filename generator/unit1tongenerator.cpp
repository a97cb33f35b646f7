/*
 * Builds the generator window and handles leaving it. The constructor sets up the controls, sizes
 * and arranges them, and connects Button2. That button and the close box share one way out, which
 * hides this window and shows Form1, so the object and its control states survive.
 */
#include "generator/unit1tongenerator.h"

#include "app/forms.h"
#include "app/unit1.h"
#include "platform/controls.h"
#include "platform/design.h"
#include "platform/guard.h"
#include "platform/imagecontrol.h"
#include "platform/spinedit.h"

#include <QCloseEvent>
#include <QPushButton>

TForm1tongenerator::TForm1tongenerator()
{
    setObjectName(QStringLiteral("Form1tongenerator"));
    setWindowTitle(QStringLiteral("Tongenerator"));
    ApplyWindowFont(this);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    ui.setup(this);
    resize(duClientOfOuter(878, 368));
    ui.Image1->setFixedWidth(du(839));
    // Qt holds back the resize event of a window not yet shown, so the first arrangement is made
    // here; resizeEvent repeats it for later widths. It needs the controls that ui.setup made.
    ui.arrange(width());

    OnClick(ui.Button2, [this] { Button2Click(); });
    Guarded([this] { FormCreate(); });
}

void TForm1tongenerator::FormCreate() {}

void TForm1tongenerator::resizeEvent(QResizeEvent *) { ui.arrange(width()); }

void TForm1tongenerator::closeEvent(QCloseEvent *e)
{
    // The close box acts like "Ende".
    e->ignore();
    // The ignored event keeps Qt from closing the window, so Button2Click alone decides what
    // happens to it.
    Guarded([this] { Button2Click(); });
}

void TForm1tongenerator::Button1Click(QObject *) {}

void TForm1tongenerator::Button2Click()
{
    ui.CheckBox1->setTicked(false);
    hide();
    Form1->show();
}

void TForm1tongenerator::Button3Click() {}
void TForm1tongenerator::Button4Click() {}
void TForm1tongenerator::Button5Click() {}
void TForm1tongenerator::CheckBox1Click() {}
void TForm1tongenerator::RBsinusClick() {}
void TForm1tongenerator::RBrechteckClick() {}
void TForm1tongenerator::RBzahnClick() {}
void TForm1tongenerator::RBorgelClick() {}
void TForm1tongenerator::RBextremClick() {}
void TForm1tongenerator::BhoeherClick(QObject *) {}
void TForm1tongenerator::Label3Click() {}
void TForm1tongenerator::Label7Click() {}
void TForm1tongenerator::Label9Click() {}
void TForm1tongenerator::SETonschrittChange() {}
void TForm1tongenerator::TrackBar1Change() {}
void TForm1tongenerator::TrackBar2Change() {}
