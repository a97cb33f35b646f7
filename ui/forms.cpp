#include "ui/forms.h"

#include "ui/startwindow.h"
#include "ui/generatorwindow.h"
#include "ui/pitchgridwindow.h"
#include "widgets/guard.h"
#include "widgets/buttonkeys.h"
#include "widgets/keyrepeat.h"
#include "widgets/qtext.h"

TForm1 *Form1 = nullptr;
TForm1a *Form1a = nullptr;
TForm1tongenerator *Form1tongenerator = nullptr;

void CreateForms()
{
    CollapseKeyRepeatsDuringSounds();
    ClickPushButtonsOnEnter();
    Form1 = new TForm1();
    Form1a = new TForm1a();
    Form1tongenerator = new TForm1tongenerator();
}

void DestroyForms()
{
    // The start window goes first, as the main window; the pitch-grid window
    // saves its settings on the way out.
    delete Form1;
    Form1 = nullptr;
    if (Form1a)
        Guarded([] { Form1a->FormDestroy(); });
    delete Form1a;
    Form1a = nullptr;
    delete Form1tongenerator;
    Form1tongenerator = nullptr;
}
