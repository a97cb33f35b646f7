#pragma once
// Layout positions are design units at 120 pixels per inch; Qt works in
// logical pixels at 96 per inch. This is the one place that converts.

#include <QRect>

inline constexpr double kDesignScale = 96.0 / 120.0;

int du(int designUnits);
QRect duRect(int left, int top, int width, int height);
// Outer window size in design units to the client size in pixels
// (the classic frame and title bar take 18 x 47 design units).
QSize duClientOfOuter(int outerWidth, int outerHeight);

class QWidget;
// The window font: "MS Sans Serif" 14 px at 120 ppi is the default sans-serif at 8 pt.
void ApplyWindowFont(QWidget *window);

#include <initializer_list>
// Tab order as a chain; Qt 6.4 has only the pairwise form.
void SetTabOrder(std::initializer_list<QWidget *> chain);

// Window placement uses the outer (frame) size. The frame belongs to the
// window manager and is known only once a window has been shown: the
// window's own frame, else that of another shown window, else none.
#include <QMargins>
QMargins FrameMargins(const QWidget *window);
// Top-left of a window of `outer` size centred on `screen` (halves truncated
// toward zero), moved inside `available` where it would leave it.
QPoint CentredTopLeft(const QRect &screen, const QRect &available, QSize outer);
void CentreOnScreen(QWidget *window);
// `wanted` client size, reduced where the window would not fit the screen's
// available area.
QSize FitOnScreen(const QWidget *window, QSize wanted);
// Fits and centres the window again at its first paint, when the window
// manager's frame is known (before that both used an estimate).
void CentreAgainWhenFramed(QWidget *window);

// Keeps a caption within `maxWidth` pixels where the layout leaves no more
// room: the control's font gets smaller until its text fits.
void FitWidth(QWidget *w, int maxWidth);
// How wide a control's caption is drawn, from its left edge.
int DrawnWidth(const QWidget *w);

// Where a colour of ours is forced on a control, its partner is forced too,
// so that a dark desktop palette cannot put light text on our light colour:
// black, or white on a dark colour, whichever contrasts more.
#include <QColor>
QColor ReadableTextOn(const QColor &background);
// The contrast of two colours, 1 to 21, as the web's guidelines reckon it.
double ContrastRatio(const QColor &a, const QColor &b);
// Sets a control's base (its text area) to `background` and its text to
// the readable partner.
void ForceBaseColours(QWidget *w, const QColor &background);
