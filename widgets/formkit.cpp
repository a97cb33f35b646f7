/*
 * Sets up windows and creates labels and buttons from design-unit geometry; each control is handed
 * to its parent, which by Qt's rule then owns and deletes it, so the returned pointers are not the
 * caller's to free.
 */
#include "widgets/formkit.h"

void SetUpWindow(QWidget *window, const char *name, const QString &caption, int outerWidth, int outerHeight)
{
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    ApplyWindowFont(window);
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
    window->resize(duClientOfOuter(outerWidth, outerHeight));
}

namespace {

// Returns the very type it was given, so one routine serves QLabel and ClickLabel without a cast.
template <typename L>
L *PlaceLabel(L *l, const char *name, int left, int top, const QString &hint)
{
    Named(l, name)->move(du(left), du(top));
    // Callers give only a position; the size follows from the caption and the font in force at
    // this moment.
    l->adjustSize();
    Describe(l, l->text(), hint);
    return l;
}

} // namespace

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &caption, int left, int top, const QString &hint)
{
    return PlaceLabel(new QLabel(caption, parent), name, left, top, hint);
}

ClickLabel *MakeClickLabel(QWidget *parent, const char *name, const QString &caption, int left, int top,
                           const QString &hint)
{
    return PlaceLabel(new ClickLabel(caption, parent), name, left, top, hint);
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, QRect designRect,
                        const QString &accessible, const QString &hint)
{
    auto *b = Named(new QPushButton(caption, parent), name);
    b->setGeometry(duRect(designRect.x(), designRect.y(), designRect.width(), designRect.height()));
    Describe(b, accessible.isEmpty() ? caption : accessible, hint);
    return b;
}
