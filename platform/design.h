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
