#pragma once
// The generator window: exponential frequency slider, amplitude, length, wave
// shape, step width; single tones, continuous tones, sweeps and saving.

#include "app/generatorlayout.h"

#include <QWidget>

class TForm1tongenerator : public QWidget {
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

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
};
