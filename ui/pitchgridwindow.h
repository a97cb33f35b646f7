#pragma once
// The pitch-grid window: a table of musical pitches that plays a tone at a
// click, a typed frequency, hold and stop, volume and balance, and the
// settings file.

#include "ui/pitchgridlayout.h"

#include "sound/waveimage.h"

#include <QWidget>

class QKeyEvent;

class TForm1a : public QWidget {
    Q_OBJECT
public:
    TForm1a();
    ~TForm1a() override;
    PitchGridLayout ui;
    // Layout names used by other windows.
    CheckBox *CheckBox1;

    void FormCreate();
    void FormDestroy();
    void LoadSettings();
    void SaveSettings();
    void FillPitchGrid(int rows);
    void RoundDecimalGrid();
    void PlayEnteredFrequency();

    // Handlers.
    void BschliessenClick();
    void BStopClick();
    void CheckBox1Click();
    void ComboBox1Change(QObject *sender);
    bool ComboBox1KeyDown(QKeyEvent *e);
    void SEKammertonChange();
    void TrackBar1Change();
    void CBlinksClick();
    void CBrechtsClick();
    bool EFrequenzKeyPress(int key);
    void EFrequenzDblClick();
    void StringGrid1MouseDown();
    bool StringGrid1KeyDown(QKeyEvent *e);

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool holding() const;
    Hundredths hundredths() const; // from the length field's milliseconds
};
