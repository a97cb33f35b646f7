/*
 * Runs the tone generator window: it turns clicks and slider moves into a frequency, a drawing and
 * a played or saved tone. Button1Click holds the play loop, and most controls that start a tone
 * end up there. The loop handles pending messages between tones, so handlers run while it is
 * active; they change the controls, and the next pass reads them afresh. CurrentFrequency and
 * SaveRequested are shared outside the window object. The other two windows must exist before a
 * handler runs, since Form1 and Form1a are used without a null check.
 */
#include "ui/generatorwindow.h"

#include "ui/forms.h"
#include "ui/pitchgridwindow.h"
#include "ui/startwindow.h"
#include "widgets/controls.h"
#include "widgets/design.h"
#include "widgets/formkit.h"
#include "widgets/imagecontrol.h"
#include "widgets/spinedit.h"
#include "plot/plot.h"
#include "generator/frequencyscale.h"
#include "sound/volume.h"
#include "base/errors.h"
#include "widgets/guard.h"
#include "base/numbertext.h"
#include "base/programfolder.h"
#include "widgets/pump.h"
#include "base/services.h"
#include "widgets/qtext.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

// Zero and negative numbers keep their usual text: 5 gives "+5", 0 gives "0", -5 gives "-5".
QString SignedText(int32_t n)
{
    return n > 0 ? QStringLiteral("+") + QString::number(n) : QString::number(n);
}

TForm1tongenerator::TForm1tongenerator()
{
    SetUpWindow(this, "Form1tongenerator", QStringLiteral("Tongenerator"), 878, 368);
    ui.setup(this);
    // The plot and its drawing surface span the window from the start, so the
    // first frame is drawn across the whole width.
    ui.Image1->setFixedWidth(std::max(1, width()));
    ui.arrange(width());
    CentreOnScreen(this);
    CentreAgainWhenFramed(this);

    // Connected after setup, so that setting the start values cannot call a handler on a
    // half-built window.
    OnClick(ui.Button1, [this] { Button1Click(ui.Button1); });
    OnClick(ui.Button2, [this] { Button2Click(); });
    OnClick(ui.Button3, [this] { Button3Click(); });
    OnClick(ui.Button4, [this] { Button4Click(); });
    OnClick(ui.Button5, [this] { Button5Click(); });
    // Both step buttons share one handler, which tells the direction from the sender.
    OnClick(ui.Btiefer, [this] { BhoeherClick(ui.Btiefer); });
    OnClick(ui.Bhoeher, [this] { BhoeherClick(ui.Bhoeher); });
    ui.CheckBox1->setOnClick([this] { CheckBox1Click(); });
    ui.RBsinus->setOnClick([this] { RBsinusClick(); });
    ui.RBrechteck->setOnClick([this] { RBrechteckClick(); });
    ui.RBzahn->setOnClick([this] { RBzahnClick(); });
    ui.RBorgel->setOnClick([this] { RBorgelClick(); });
    ui.RBextrem->setOnClick([this] { RBextremClick(); });
    ui.Label3->setOnClick([this] { Label3Click(); });
    ui.Label7->setOnClick([this] { Label7Click(); });
    ui.Label9->setOnClick([this] { Label9Click(); });
    ui.SETonschritt->setOnChange([this] { SETonschrittChange(); });
    ui.TrackBar1->setOnChange([this] { TrackBar1Change(); });
    ui.TrackBar2->setOnChange([this] { TrackBar2Change(); });
    // A screen reader hears the frequency, not the slider's position.
    ui.TrackBar2->setValueText([](int position) { return QString::number(qint64(FrequencyAt(position))) + QStringLiteral(" Hz"); });
    Guarded([this] { FormCreate(); });
}

void TForm1tongenerator::FormCreate()
{
    Scale();
    DrawPlotFrame(ui.Image1->canvas(), 0);
    ui.Image1->refresh();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // One entry more than the primary screen is wide: 1921 for 1920 pixels, and a single one if
    // there is no screen.
    PlotSamples.resize(static_cast<size_t>(screen ? screen->geometry().width() : 0) + 1);
}

void TForm1tongenerator::resizeEvent(QResizeEvent *)
{
    ui.arrange(width());
    // The plot spans the window; its drawing surface follows.
    ui.Image1->setFixedWidth(std::max(1, width()));
    // Reads the width back from the control, so it has to follow setFixedWidth.
    ui.Image1->setCanvasWidth(ui.Image1->width());
}

void TForm1tongenerator::closeEvent(QCloseEvent *e)
{
    // The close box acts like "Ende".
    e->ignore();
    // The event stays ignored, so the window object lives on and can be shown again; Button2Click
    // hides it and ends any repetition.
    RunHandler([this] { Button2Click(); });
}

// Set by Button5Click and cleared by Button1Click, so a request to save does not carry over to a
// tone started later.
bool SaveRequested = false;

// --- What the engine reads ---------------------------------------------------

int TForm1tongenerator::amplitudePosition() const { return ui.TrackBar1->position(); }
int TForm1tongenerator::frequencyPosition() const { return ui.TrackBar2->position(); }
int32_t TForm1tongenerator::stepWidth() const { return ui.SETonschritt->value(); }
bool TForm1tongenerator::continuous() const { return ui.CheckBox1->ticked(); }

// Extrem is the fallback and is not tested for itself.
ShapeButton TForm1tongenerator::shapeButton() const
{
    if (ui.RBsinus->selected())
        return ShapeButton::Sinus;
    if (ui.RBzahn->selected())
        return ShapeButton::Zahn;
    if (ui.RBrechteck->selected())
        return ShapeButton::Rechteck;
    if (ui.RBorgel->selected())
        return ShapeButton::Orgel;
    return ShapeButton::Extrem;
}

// A failed write ends in a message instead of an exception, so the caller carries on in either
// case.
void TForm1tongenerator::saveTone(const WaveImage &image, long double frequency)
{
    const std::string name = ProgramFolder() + ToneFileName(ChoiceOf(shapeButton()), frequency);
    try {
        image.saveToFile(name);
    } catch (const AppError &) {
        ShowMessage(name + "\rkonnte nicht geschrieben werden.\r"
                    + "Kopieren Sie dieses (kleine) Programm in \"Eigene Dateien\"!");
        return;
    }
    ShowMessage("Gespeichert:\r" + name);
}

// For 256, the value BhoeherClick passes, the bytes yield red 0, green 1 and blue 0, which is
// practically black.
void TForm1tongenerator::setStepColour(int32_t colour)
{
    m_stepColour = colour;
    // Red in the lowest byte.
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    ForceBaseColours(ui.SETonschritt, c);
}

void TForm1tongenerator::drawWaveform(long double frequency)
{
    // The settings are a snapshot of the controls, except for the weights: these are passed as the
    // address of the shared PartialWeights.
    const PlotSettings settings{ui.SpinEdit2->value(), ui.SpinEdit3->value(), ui.TrackBar1->position(),
                                ShapeOf(shapeButton()), &PartialWeights};
    struct Refresh {
        ImageControl *image;
        ~Refresh() { image->refresh(); } // also what was drawn before an error
    } refresh{ui.Image1};
    // The caption painted into the plot is what a screen reader can read of it.
    ui.Image1->setAccessibleDescription(frequency > 0 ? PlotCaption(frequency) : QString());
    DrawWaveform(ui.Image1->canvas(), frequency, settings);
}

// Works on copies of the six texts. Any change ReadOvertoneWeights makes to them is written back
// by a destructor, hence also when it throws; fields whose text is the same are not touched.
void TForm1tongenerator::readOvertoneWeights()
{
    std::array<std::string, 6> texts;
    for (int k = 0; k < 6; ++k)
        texts[k] = S(ui.Eoberton[k]->text());
    struct WriteBack {
        std::array<std::string, 6> &texts;
        std::array<QLineEdit *, 6> &edits;
        ~WriteBack()
        {
            for (int k = 0; k < 6; ++k)
                if (edits[k]->text() != Q(texts[k]))
                    edits[k]->setText(Q(texts[k]));
        }
    } writeBack{texts, ui.Eoberton};
    ReadOvertoneWeights(texts);
}

// A negative duration is rejected before the cast, which could otherwise turn it into a different
// number.
Hundredths TForm1tongenerator::hundredths() const
{
    const int d = ui.SEDauer->value();
    if (d < 0)
        throw RangeError();
    return static_cast<Hundredths>(d);
}

// --- Handlers -----------------------------------------------------------------

void TForm1tongenerator::TrackBar2Change()
{
    // Set before drawing, so the new frequency counts for the next tone even if the drawing fails.
    CurrentFrequency = FrequencyAt(ui.TrackBar2->position());
    try {
        drawWaveform(CurrentFrequency);
    } catch (const AppError &) {
        // The slider only redraws; a failed drawing stays as far as it got.
    }
}

// Button1Click calls this too, so that volume, percentage and drawing match the slider before a
// tone starts.
void TForm1tongenerator::TrackBar1Change()
{
    ui.Label8->setText(QString::number(ui.TrackBar1->position()) + QStringLiteral("%"));
    ui.Label8->adjustSize();
    const uint16_t v = VolumeWord(ui.TrackBar1->position());
    SetOutputVolume(v, v);
    drawWaveform(CurrentFrequency);
}

// Moves the frequency by one step. A null sender means the play loop is calling: the colour is
// then left alone and no new playing is started, which would otherwise call back into the loop.
void TForm1tongenerator::BhoeherClick(QObject *sender)
{
    TrackBar *slider = ui.TrackBar2;
    // From the top of the scale the slider jumps to the bottom, so a rising series starts over
    // instead of sticking at the end.
    if (slider->position() == kScaleMax)
        slider->setPosition(0);
    if (sender)
        setStepColour(256);
    // Pending input is handled before the step is read, so a step changed just now already counts.
    PumpMessages();
    int32_t step = ui.SETonschritt->value();
    if (step == 0)
        step = 1;
    // Downwards the step is doubled because a newly started loop first adds the step again. With 5
    // the frequency drops by 10, then BhoeherClick(nullptr) raises it by 5, which leaves it about
    // 5 lower. With 0 it drops by 2, as the loop then adds nothing.
    if (sender == ui.Btiefer)
        step = checked::mul(step, -2);
    const long double f = FrequencyAt(slider->position());
    CurrentFrequency = f;
    slider->setPosition(PositionFor(f + static_cast<long double>(step)));
    // Below the slider's resolution the position itself moves on.
    if (FrequencyAt(slider->position()) == f)
        slider->setPosition(checked::add(slider->position(), step));
    if (sender)
        Button1Click(nullptr);
}

// Plays at least one tone and repeats while CheckBox1 is ticked. Button1 as sender clears the tick
// and so gives a single pass; other senders leave it as it is.
void TForm1tongenerator::Button1Click(QObject *sender)
{
    if (sender == ui.Button1)
        ui.CheckBox1->setTicked(false);
    TrackBar1Change();
    Form1a->CheckBox1->setTicked(false);
    SaveRequested = false;
    // A click handled by PumpMessages can arrive here while the loop further up the stack is still
    // running; this check keeps a second loop from nesting inside it.
    if (!MayStartPlayLoop())
        return; // the running loop plays what the controls now say
    const PlayLoop loop;
    do {
        // The step comes before the tone, so even the first tone is already shifted: with a step
        // of 5 it sounds about 5 Hz above the slider's former frequency.
        if (ui.SETonschritt->value() != 0)
            BhoeherClick(nullptr);
        // Weights and duration are read anew in each pass, so changes made during a tone take
        // effect with the next one.
        readOvertoneWeights();
        PlayGeneratorTone(*this, hundredths(), CurrentFrequency);
        // Lets a click that clears the tick be handled before the loop condition looks at it.
        PumpMessages();
    } while (ui.CheckBox1->ticked());
}

void TForm1tongenerator::Button2Click()
{
    // A running loop sees the cleared tick after its current pass and ends, although the window is
    // already hidden.
    ui.CheckBox1->setTicked(false);
    hide();
    Form1->show();
}

void TForm1tongenerator::Button3Click()
{
    // The step decides, not the caption: a step of 3 set by hand also counts as running, and the
    // click sets it to 0. As the tick is set in both cases, "Halt" ends the climb and not the
    // repetition.
    if (ui.SETonschritt->value() == 0) {
        ui.Button3->setText(QStringLiteral("Halt"));
        ui.SETonschritt->setValue(5);
    } else {
        ui.Button3->setText(QStringLiteral("Beispiel"));
        ui.SETonschritt->setValue(0);
    }
    ui.CheckBox1->setTicked(true);
    PumpMessages();
}

// Switches between the basic and the extended controls. arrange has to follow each change, because
// Panel2's height depends on what is hidden.
void TForm1tongenerator::Button4Click()
{
    if (ui.Button5->isHidden()) {
        ui.RBrechteck->select();
        ui.GroupBox1->show();
        ui.Button5->show();
        ui.Button4->setText(QStringLiteral("Ausgangswerte"));
        ui.arrange(width());
        return;
    }
    ui.Button5->hide();
    ui.GroupBox1->hide();
    ui.Button4->setText(QStringLiteral("Erweitert"));
    ui.arrange(width());
    // The same start values as in GeneratorLayout::setup; a change there belongs here as well.
    ui.TrackBar1->setPosition(50);
    ui.TrackBar2->setPosition(5000);
    ui.RBsinus->select();
    ui.SEDauer->setValue(50);
    ui.CheckBox1->setTicked(false);
    Button1Click(nullptr);
}

void TForm1tongenerator::Button5Click()
{
    ui.CheckBox1->setTicked(false);
    // Set before the check below, so that a loop already running finds the request. This handler
    // plays the tone itself, since Button1Click would clear the flag again.
    SaveRequested = true;
    readOvertoneWeights();
    if (!MayStartPlayLoop())
        return; // the running loop saves when it ends by itself
    const PlayLoop loop;
    PlayGeneratorTone(*this, hundredths(), CurrentFrequency);
}

void TForm1tongenerator::CheckBox1Click() { Button1Click(ui.CheckBox1); }

// Clearing the tick first makes a newly chosen shape sound once instead of repeating.
void TForm1tongenerator::playShape()
{
    ui.CheckBox1->setTicked(false);
    Button1Click(nullptr);
}

void TForm1tongenerator::RBsinusClick() { playShape(); }
void TForm1tongenerator::RBrechteckClick() { playShape(); }
void TForm1tongenerator::RBzahnClick() { playShape(); }

void TForm1tongenerator::RBorgelClick()
{
    // The fields must be filled before playShape, because the play loop takes the weights from
    // them.
    for (int k = 0; k < 6; ++k)
        ui.Eoberton[k]->setText(QLatin1String(kOrgel.percentages[k]));
    playShape();
}

void TForm1tongenerator::RBextremClick()
{
    for (int k = 0; k < 6; ++k)
        ui.Eoberton[k]->setText(QLatin1String(kExtrem.percentages[k]));
    playShape();
}

void TForm1tongenerator::Label3Click()
{
    ui.SETonschritt->setValue(checked::add(ui.SETonschritt->value(), 1));
    ui.CheckBox1->setTicked(true);
}

void TForm1tongenerator::Label7Click() { Label3Click(); }

void TForm1tongenerator::Label9Click()
{
    // The step is raised first, so BhoeherClick already moves by the new one: from 0 the first
    // click moves up by 1. Label9 is not Btiefer, so the direction is upwards.
    ui.SETonschritt->setValue(checked::add(ui.SETonschritt->value(), 1));
    BhoeherClick(ui.Label9);
}

void TForm1tongenerator::SETonschrittChange()
{
    const int32_t v = ui.SETonschritt->value();
    if (v == 0) {
        ui.Btiefer->setText(QStringLiteral("<"));
        ui.Bhoeher->setText(QStringLiteral(">"));
    } else {
        // With a step of 5 the buttons read "-5" and "+5"; with -5 the signs swap, and Btiefer
        // shows "+5".
        ui.Btiefer->setText(SignedText(checked::sub(0, v)));
        ui.Bhoeher->setText(SignedText(v));
    }
    // Their names say the direction and, like the captions, the step.
    ui.Btiefer->setAccessibleName(v == 0 ? QStringLiteral("tiefer") : QStringLiteral("tiefer ") + ui.Btiefer->text());
    ui.Bhoeher->setAccessibleName(v == 0 ? QStringLiteral("höher") : QStringLiteral("höher ") + ui.Bhoeher->text());
}
