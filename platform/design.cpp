/*
 * Converts layout numbers to pixels and gives windows their font and tab order.
 */
#include "platform/design.h"

#include <QFont>
#include <QWidget>
#include <cmath>

int du(int designUnits) { return static_cast<int>(std::lround(designUnits * kDesignScale)); }

QRect duRect(int left, int top, int width, int height)
{
    // Each value rounds on its own, so edges can shift: left 2 and width 2 give 2 + 2 = 4, though
    // du(4) is 3.
    return QRect(du(left), du(top), du(width), du(height));
}

QSize duClientOfOuter(int outerWidth, int outerHeight)
{
    return QSize(du(outerWidth - 18), du(outerHeight - 47));
}

void ApplyWindowFont(QWidget *window)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    window->setFont(f);
}

void SetTabOrder(std::initializer_list<QWidget *> chain)
{
    QWidget *previous = nullptr;
    for (QWidget *w : chain) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}
