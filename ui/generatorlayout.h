#pragma once
// The controls of the generator window: names, kinds, captions, hints, ranges,
// start values, positions and tab order.

#include <QWidget>
#include <array>

class CheckBox;
class ClickLabel;
class ImageControl;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioButton;
class SpinEdit;
class TrackBar;

struct GeneratorLayout {
    void setup(QWidget *window);
    // Places the bands top to bottom; Panel2 fits its visible controls.
    void arrange(int clientWidth);

    QWidget *Panel2, *Panel1, *Panel3, *Panel4;
    ImageControl *Image1;
    QPushButton *Button2, *Button1, *Button4, *Button5, *Button3, *Btiefer, *Bhoeher;
    SpinEdit *SpinEdit2, *SpinEdit3, *SEDauer, *SETonschritt;
    QGroupBox *GroupBox1;
    CheckBox *CheckBox1;
    RadioButton *RBsinus, *RBrechteck, *RBzahn, *RBorgel, *RBextrem;
    ClickLabel *Label3, *Label7, *Label9;
    QLabel *Label10, *Label1, *Label2, *Label4, *Label5, *Label6, *Label8;
    std::array<QLineEdit *, 6> Eoberton;
    TrackBar *TrackBar1, *TrackBar2;
};
