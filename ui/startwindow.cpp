#include "ui/startwindow.h"

#include "ui/forms.h"
#include "ui/texts.h"
#include "ui/generatorwindow.h"
#include "ui/pitchgridwindow.h"
#include "widgets/desktop.h"
#include "base/errors.h"
#include "widgets/formkit.h"
#include "widgets/guard.h"
#include "widgets/pump.h"
#include "widgets/rtfreader.h"
#include "widgets/qtext.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace {

// The button bar: reports mouse moves over its own surface only.
class ButtonBar : public QWidget {
public:
    ButtonBar(QWidget *parent, std::function<void()> onMove) : QWidget(parent), m_onMove(std::move(onMove))
    {
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent *) override { RunHandler(m_onMove); }
    // The bar's own surface and its labels are not the window's surface: a
    // click there is no click on the window.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }

private:
    std::function<void()> m_onMove;
};

// "Beenden" reports mouse moves over itself.
class HoverButton : public QPushButton {
public:
    HoverButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
    {
        setMouseTracking(true);
    }
    std::function<void()> onMove;

protected:
    void mouseMoveEvent(QMouseEvent *e) override
    {
        QPushButton::mouseMoveEvent(e);
        e->accept(); // the bar below reports no move of its own
        if (onMove)
            RunHandler(onMove);
    }
};

} // namespace

TForm1::TForm1()
{
    SetUpWindow(this, "Form1", QStringLiteral("Tongenerator"), 762, 442);

    Panel1 = Placed(new ButtonBar(this, [this] { Panel1MouseMove(); }), "Panel1", 0, 0, 744, 74);
    Panel1->setAccessibleName(QStringLiteral("Schaltflächenleiste"));

    Label1 = Placed(new QLabel(QStringLiteral("Averlund Chaconne d-moll"), Panel1), "Label1", 142, 49, 157, 16);
    // Shown in the place of "Lautsprechertest" (left 146), it ends before "Homepage".
    FitWidth(Label1, du(305 - 146 - 2));
    Label1->resize(std::max(Label1->width(), du(157)), Label1->height());
    Label1->hide();

    Button1 = MakeButton(Panel1, "Button1", QStringLiteral("physikalisch mit Wellenbild"), QRect(138, 2, 198, 31));
    auto *bende = Placed(new HoverButton(QStringLiteral("Beenden"), Panel1), "Bende", 20, 2, 92, 31);
    bende->onMove = [this] { BendeMouseMove(); };
    Bende = bende;
    Button2 = MakeButton(Panel1, "Button2", QStringLiteral("musikalisch in Halbton- oder Oktavschritten"),
                         QRect(364, 2, 277, 31));
    Button4 = MakeButton(Panel1, "Button4", QStringLiteral("Hinweis"), QRect(20, 42, 90, 31));
    Button5 = MakeButton(Panel1, "Button5", QStringLiteral("Lautsprechertest"), QRect(146, 42, 149, 31));
    Button3 = MakeButton(Panel1, "Button3", QStringLiteral("Homepage speziell"), QRect(404, 41, 139, 30));
    Button6 = MakeButton(Panel1, "Button6", QStringLiteral("Homepage"), QRect(305, 41, 93, 30));
    Button7 = MakeButton(Panel1, "Button7", QStringLiteral("Email"), QRect(649, 1, 80, 31));
    Button8 = MakeButton(Panel1, "Button8", QStringLiteral("Downmload bei Heise"), QRect(551, 41, 179, 30));
    SetTabOrder({Button1, Bende, Button2, Button4, Button5, Button3, Button6, Button7, Button8});

    RichEdit1 = Named(new RichEdit(this), "RichEdit1");
    RichEdit1->setAcceptRichText(true);
    RichEdit1->setPlainText(QStringLiteral("RichEdit1"));
    RichEdit1->setAccessibleName(QStringLiteral("Infotext"));
    RichEdit1->setTabChangesFocus(true); // Tab moves on, as in a box that takes no tabs
    QWidget::setTabOrder(Panel1, RichEdit1);

    OnClick(Button1, [this] { Button1Click(); });
    OnClick(Bende, [this] { BendeClick(); });
    OnClick(Button2, [this] { Button2Click(); });
    OnClick(Button4, [this] { Button4Click(); });
    OnClick(Button3, [this] { Button3Click(); });
    OnClick(Button6, [this] { Button6Click(); });
    OnClick(Button7, [this] { Button7Click(); });
    OnClick(Button8, [this] { Button8Click(); });
    OnClick(Button5, [this] { Button5Click(); });
}

void TForm1::resizeEvent(QResizeEvent *)
{
    // The button bar keeps its height across the top; the text box fills the rest.
    Panel1->setGeometry(0, 0, width(), Panel1->height());
    RichEdit1->setGeometry(0, Panel1->height(), width(), std::max(0, height() - Panel1->height()));
}

void TForm1::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    if (bannerShown())
        paintBanner();
    if (m_firstPaint) {
        m_firstPaint = false;
        Guarded([this] { ShowAboutText(); });
    }
}

void TForm1::mousePressEvent(QMouseEvent *e)
{
    QWidget::mousePressEvent(e);
    m_pressedOnSurface = e->button() == Qt::LeftButton;
}

void TForm1::mouseReleaseEvent(QMouseEvent *e)
{
    QWidget::mouseReleaseEvent(e);
    // A click is a press and a release both on the window's surface.
    const bool click = std::exchange(m_pressedOnSurface, false) && e->button() == Qt::LeftButton
                       && rect().contains(e->position().toPoint());
    if (click)
        RunHandler([this] { FormClick(); });
}

void TForm1::closeEvent(QCloseEvent *e)
{
    // Closing the main window by any means ends the program: at once, or,
    // while sound plays (the loudspeaker test), when it is over; until then
    // the window stays as the playing left it.
    if (PlayLoopDepth() > 0)
        e->ignore();
    else
        e->accept();
    QCoreApplication::exit(0);
}

void TForm1::loadRichText(const char *rtf)
{
    // The sources are constants; a failure to read them is reported like any error.
    if (!LoadRtf(QByteArray(rtf), RichEdit1->document()))
        throw AppError("Der Text konnte nicht geladen werden.");
}

void TForm1::ShowAboutText() { loadRichText(kAboutRtf); }

void TForm1::FormClick() { RichEdit1->show(); }

void TForm1::Panel1MouseMove() { ShowAboutText(); }

void TForm1::BendeMouseMove() { RichEdit1->show(); }

void TForm1::Button1Click()
{
    hide();
    Form1tongenerator->show();
}

void TForm1::Button2Click()
{
    hide();
    Form1a->show();
}

void TForm1::BendeClick()
{
    Form1a->CheckBox1->setTicked(false);
    close();
}

void TForm1::Button4Click()
{
    RichEdit1->show();
    loadRichText(kHintRtf);
}

void TForm1::Button3Click() { OpenInBrowser(S(HomepageSpecialUrl().toString())); }
void TForm1::Button6Click() { OpenInBrowser(S(HomepageUrl().toString())); }
void TForm1::Button7Click() { OpenInBrowser(S(ContactUrl().toString())); }
void TForm1::Button8Click() { OpenInBrowser(S(DownloadUrl().toString())); }
