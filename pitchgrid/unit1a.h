#pragma once
// The pitch-grid window: a table of musical pitches that plays a tone at a
// click, a typed frequency, hold and stop, volume and balance, and the
// settings file.

#include "app/pitchgridlayout.h"

#include <QWidget>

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
    void BschliessenClick();
    void CheckBox1Click();

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
};
