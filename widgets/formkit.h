#pragma once
// The small form kit the three windows are built with: a window with the
// classic look, and controls placed at design-unit positions, named for the
// code and described for screen readers, in one place.

#include "widgets/controls.h"
#include "widgets/design.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// Object name, caption, the window font, the button-face background and the
// client size of an outer size in design units.
void SetUpWindow(QWidget *window, const char *name, const QString &caption, int outerWidth, int outerHeight);

// Gives a control its layout name.
template <typename W>
W *Named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Named and placed at a rectangle in design units.
template <typename W>
W *Placed(W *w, const char *name, int left, int top, int width, int height)
{
    Named(w, name)->setGeometry(duRect(left, top, width, height));
    return w;
}

// A label at a position in design units, as wide as its caption; named by its
// caption for a screen reader, with the hint as tool tip and description.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &caption, int left, int top,
                  const QString &hint = QString());
ClickLabel *MakeClickLabel(QWidget *parent, const char *name, const QString &caption, int left, int top,
                           const QString &hint);

// A button at a rectangle in design units; its accessible name is its caption
// unless one is given.
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, QRect designRect,
                        const QString &accessible = QString(), const QString &hint = QString());
