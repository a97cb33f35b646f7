#pragma once
// The controls of the pitch-grid window: a top strip with every control and
// the grid filling the rest.

#include <QWidget>

class CheckBox;
class ComboBox;
class Edit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SpinEdit;
class StringGrid;
class TrackBar;

struct PitchGridLayout {
    void setup(QWidget *window);
    void arrange(QSize client);
    // Client width that shows the whole control strip.
    int stripWidth() const;

    QWidget *Panel1;
    QPushButton *Bschliessen, *BStop;
    QLabel *Label1, *Label2, *Label3, *LLaut;
    SpinEdit *SpinEdit1, *SEKammerton;
    Edit *EFrequenz;
    CheckBox *CheckBox1, *CBlinks, *CBrechts;
    ComboBox *ComboBox1;
    TrackBar *TrackBar1;
    StringGrid *StringGrid1;
    QPlainTextEdit *Memo1;
};
