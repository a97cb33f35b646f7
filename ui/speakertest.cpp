// The loudspeaker test: six chords at full volume with the organ shape, and
// the picture and advert lines shown meanwhile.

#include "ui/banner.h"
#include "ui/forms.h"
#include "ui/startwindow.h"
#include "generator/tone.h"
#include "ui/generatorwindow.h"
#include "ui/pitchgridwindow.h"
#include "widgets/controls.h"
#include "widgets/design.h"
#include "base/errors.h"
#include "widgets/pump.h"
#include "widgets/qtext.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

const struct {
    int x, y;
    const char *text;
} kAdvert[] = {
    {300, 110, "mitteltönige Stimmumg"},
    {10, 170, "Mit dem Programm Brevalt kann man Akkorde"},
    {10, 190, "in verschiedenen Stimmungen zum Erklingen bringen."},
    {10, 230, "So können Sie Kadenzen in reiner, mitteltöniger, wohltemperierter"},
    {10, 250, "und gleichstufiger Stimmung vergleichen."},
    {10, 270, "Hörbeispiele und Download: siehe Homepage"},
};

const QColor kPictureColour(162, 2, 106);

} // namespace

void TForm1::Button5Click()
{
    Form1a->CheckBox1->setTicked(false);
    if (!MayStartPlayLoop())
        return;
    const PlayLoop loop;
    // Qt would hand the focus of the hidden button to the next one,
    // "Homepage speziell", where the next Space opens a web page.
    if (Button5->hasFocus())
        Panel1->setFocus();
    Button5->hide();
    Label1->move(Button5->x(), Label1->y());
    Label1->show();
    RichEdit1->hide();
    DrawBanner();

    GeneratorLayout &gen = Form1tongenerator->ui;
    gen.TrackBar1->setPosition(0);
    gen.RBorgel->select();
    gen.TrackBar1->setPosition(100);
    for (const TestChord &c : kLoudspeakerChords)
        PlayChord(*Form1tongenerator, c.hundredths, c.voices);
    gen.TrackBar1->setPosition(0);
    gen.RBsinus->select();
    gen.TrackBar1->setPosition(100);

    Button5->show();
    Label1->hide();
}

void TForm1::DrawBanner()
{
    // Below the button bar by 20 design units, scaled as the bar is.
    m_bannerOffset = checked::add(Panel1->height(), du(20));
    m_banner = true;
    update();
}

void TForm1::paintBanner()
{
    QPainter p(this);
    // The client area under the button bar; the bar itself is not painted over.
    p.setClipRect(0, Panel1->height(), width(), height() - Panel1->height());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(0, 0, frameGeometry().width(), frameGeometry().height());

    QFont font = p.font();
    font.setPointSize(10);
    p.setFont(font);
    for (const auto &line : kAdvert)
        p.drawText(QRect(line.x, line.y, width(), height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                   QString::fromUtf8(line.text));

    // One pixel per '+', drawn over the texts where they meet.
    p.setPen(QPen(kPictureColour, 1));
    const int o = m_bannerOffset;
    int row = 0, column = 1;
    for (const char *c = kBannerPicture; *c; ++c) {
        if (*c == '\r')
            continue;
        if (*c == '\n') {
            ++row;
            column = 1;
            continue;
        }
        if (*c != ' ')
            p.drawPoint(o + column, o + row);
        ++column;
    }
}
