#pragma once
// The generator window: exponential frequency slider, amplitude, length, wave
// shape, step width; single tones, continuous tones, sweeps and saving.

#include "ui/generatorlayout.h"
#include "generator/shapes.h"
#include "generator/tone.h"

#include <QString>
#include <QWidget>
#include <array>

// The selected shape button (in the order of kShapeChoices); the order of
// the tests decides.
enum class ShapeButton { Sinus, Zahn, Rechteck, Orgel, Extrem };
inline const ShapeChoice &ChoiceOf(ShapeButton button) { return kShapeChoices[size_t(button)]; }
inline Shape ShapeOf(ShapeButton button) { return ChoiceOf(button).shape; }

// Set by "Als WAV-Datei speichern", cleared by "Spiele einmal".
extern bool SaveRequested;

class TForm1tongenerator : public QWidget, public GeneratorControls {
    Q_OBJECT
public:
    TForm1tongenerator();
    GeneratorLayout ui;

    // Handlers; sender is the control that caused it, nullptr when called by code.
    void FormCreate();
    void Button1Click(QObject *sender);
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void CheckBox1Click();
    void RBsinusClick();
    void RBrechteckClick();
    void RBzahnClick();
    void RBorgelClick();
    void RBextremClick();
    void BhoeherClick(QObject *sender);
    void Label3Click();
    void Label7Click();
    void Label9Click();
    void SETonschrittChange();
    void TrackBar1Change();
    void TrackBar2Change();

    // What the engine reads and does.
    int amplitudePosition() const override;
    int frequencyPosition() const override;
    int32_t stepWidth() const override;
    bool continuous() const override;
    ShapeButton shapeButton() const;
    Shape shape() const override { return ShapeOf(shapeButton()); }
    int32_t stepColour() const override { return m_stepColour; }
    void setStepColour(int32_t colour) override;
    void drawWaveform(long double frequency) override;
    bool saveRequested() const override { return SaveRequested; }
    // Saves under ToneFileName in the program's folder and says how it went.
    void saveTone(const WaveImage &image, long double frequency) override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void readOvertoneWeights();
    Hundredths hundredths() const; // SEDauer
    void playShape();

    int32_t m_stepColour = kWhite;
};

// "+5", "0", "-5".
QString SignedText(int32_t n);
