#pragma once
// The start window: leads to the two working windows, shows the about and the
// hint text, opens the web pages, runs the loudspeaker test and ends the program.
// Its methods live in startwindow.cpp, except the loudspeaker test's (Button5Click,
// DrawBanner, paintBanner), which live in speakertest.cpp.

#include "widgets/richedit.h"

#include <QWidget>

class QLabel;
class QPushButton;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();

    void ShowAboutText();

    // Handlers.
    void FormClick();
    void Panel1MouseMove();
    void BendeMouseMove();
    void Button1Click();
    void Button2Click();
    void BendeClick();
    void Button4Click();
    void Button3Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button5Click(); // the loudspeaker test, in speakertest.cpp
    void DrawBanner();   // in speakertest.cpp

    // Controls, by their layout names.
    QWidget *Panel1;
    QLabel *Label1;
    QPushButton *Button1;
    QPushButton *Bende;
    QPushButton *Button2;
    QPushButton *Button4;
    QPushButton *Button5;
    QPushButton *Button3;
    QPushButton *Button6;
    QPushButton *Button7;
    QPushButton *Button8;
    RichEdit *RichEdit1;

    bool firstPaintDone() const { return !m_firstPaint; }
    // Whether the loudspeaker test's picture is on the window.
    bool bannerShown() const { return m_banner && RichEdit1->isHidden(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void loadRichText(const char *rtf);
    void paintBanner();

    bool m_firstPaint = true;
    bool m_pressedOnSurface = false;
    // The picture stays on the window, repainted as needed, until the
    // rich-text box is shown again.
    bool m_banner = false;
    int m_bannerOffset = 0;
};
