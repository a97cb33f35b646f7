#pragma once
// Captions of the windows' controls: how wide they are drawn.

#include "widgets/design.h"

#include <QFont>
#include <QWidget>

// A caption's drawn width at its font made `scale` times as large.
inline int DrawnWidthScaled(QWidget *w, double scale)
{
    const QFont original = w->font();
    QFont f = original;
    f.setPointSizeF(original.pointSizeF() * scale);
    w->setFont(f);
    const int width = DrawnWidth(w);
    w->setFont(original);
    return width;
}
