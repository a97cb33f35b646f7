/*
 * Builds the window from its layout, connects the close button and the check box, and on closing
 * hides itself and shows Form1 again.
 */
#include "pitchgrid/unit1a.h"

#include "app/forms.h"
#include "app/unit1.h"
#include "platform/controls.h"
#include "platform/design.h"
#include "platform/guard.h"

#include <QCloseEvent>

TForm1a::TForm1a()
{
    setObjectName(QStringLiteral("Form1a"));
    setWindowTitle(QStringLiteral("Tonhöhe bestimmen"));
    ApplyWindowFont(this);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    ui.setup(this);
    // Copied only after setup, which fills the layout.
    CheckBox1 = ui.CheckBox1;
    resize(duClientOfOuter(604, 358));
    move(du(229), du(216));

    OnClick(ui.Bschliessen, [this] { BschliessenClick(); });
    CheckBox1->setOnClick([this] { CheckBox1Click(); });
    Guarded([this] { FormCreate(); });
}

TForm1a::~TForm1a() = default;

void TForm1a::FormCreate() {}

void TForm1a::FormDestroy() {}

void TForm1a::resizeEvent(QResizeEvent *) { ui.arrange(size()); }

void TForm1a::closeEvent(QCloseEvent *e)
{
    // The close box acts like "Zurück".
    e->ignore();
    Guarded([this] { BschliessenClick(); });
}

void TForm1a::BschliessenClick()
{
    // Unticking a ticked box runs its click handler at once, so that happens before the window
    // disappears.
    CheckBox1->setTicked(false);
    hide();
    Form1->show();
}

void TForm1a::CheckBox1Click() {}
