/*
 * Converts design units to pixels and fits fonts, window sizes, positions and colours to the
 * desktop the program runs on. Sizing and centring both take the window frame from FrameMargins,
 * which can only estimate it before the window is shown. CentreAgainWhenFramed therefore repeats
 * the two steps at the first paint. The colour functions build on one another, from luminance to
 * contrast to the choice of black or white text.
 */
#include "widgets/design.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

int du(int designUnits) { return static_cast<int>(std::lround(designUnits * kDesignScale)); }

QRect duRect(int left, int top, int width, int height)
{
    // Each value is rounded by itself, so a right edge can differ by a pixel from the converted
    // sum: left 138 and width 198 give 110 + 158 = 268, while du(336) is 269.
    return QRect(du(left), du(top), du(width), du(height));
}

QSize duClientOfOuter(int outerWidth, int outerHeight)
{
    return QSize(du(outerWidth - 18), du(outerHeight - 47));
}

void ApplyWindowFont(QWidget *window)
{
    // Liberation Sans has the metrics of the fonts the layout was designed
    // with; decided here, once, for the program and its tests alike.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")});
        return true;
    }();
    Q_UNUSED(substituted);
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

namespace {

QMargins MarginsOf(const QWidget *w)
{
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    // QRect's right and bottom are one less than left + width and top + height, but both
    // rectangles share that offset and it cancels out.
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

const QScreen *ScreenOf(const QWidget *w)
{
    const QScreen *s = w->screen();
    return s ? s : QGuiApplication::primaryScreen();
}

} // namespace

QMargins FrameMargins(const QWidget *window)
{
    if (window->isVisible())
        return MarginsOf(window);
    // Before the window is shown, a visible ordinary top-level window lends its frame. Windows
    // with zero margins are passed over, since their frame may not be known yet.
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && w->windowType() == Qt::Window && !MarginsOf(w).isNull())
            return MarginsOf(w);
    return QMargins();
}

QPoint CentredTopLeft(const QRect &screen, const QRect &available, QSize outer)
{
    int left = screen.left() + (screen.width() - outer.width()) / 2;
    int top = screen.top() + (screen.height() - outer.height()) / 2;
    // The outer max lets the left edge win when the window is too wide: 1400 pixels on a 1366
    // pixel screen give -17 centred, -34 after the min, and finally 0. The + 1 makes up for
    // QRect's inclusive right edge.
    left = std::max(available.left(), std::min(left, available.right() + 1 - outer.width()));
    top = std::max(available.top(), std::min(top, available.bottom() + 1 - outer.height()));
    return QPoint(left, top);
}

void CentreOnScreen(QWidget *window)
{
    const QScreen *screen = ScreenOf(window);
    if (!screen)
        return;
    const QMargins m = FrameMargins(window);
    const QSize outer = window->size().grownBy(m);
    // move() places the frame's corner.
    window->move(CentredTopLeft(screen->geometry(), screen->availableGeometry(), outer));
}

QSize FitOnScreen(const QWidget *window, QSize wanted)
{
    const QScreen *screen = ScreenOf(window);
    if (!screen)
        return wanted;
    const QMargins m = FrameMargins(window);
    const QSize room = screen->availableGeometry().size().shrunkBy(m);
    return wanted.boundedTo(room);
}

int DrawnWidth(const QWidget *w)
{
    // A radio button or check box draws its indicator and then its text;
    // its size hint adds room for a focus frame that needs no space of its own.
    if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
        const bool radio = qobject_cast<const QRadioButton *>(b) != nullptr;
        if (radio || qobject_cast<const QCheckBox *>(b)) {
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const QRect contents = b->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, b);
            return contents.left() + b->fontMetrics().horizontalAdvance(b->text());
        }
    }
    if (const auto *l = qobject_cast<const QLabel *>(w)) {
        const QMargins m = l->contentsMargins();
        return m.left() + m.right() + 2 * l->margin() + l->fontMetrics().horizontalAdvance(l->text());
    }
    return w->sizeHint().width();
}

void FitWidth(QWidget *w, int maxWidth)
{
    w->adjustSize();
    // Only a text that does not fit gets smaller, and only as far as it
    // must: in steps of 2 % of its size, not of whole pixels.
    QFont f = w->font();
    // A font set in pixels reports no point size; 0.75 is 72 points over 96 pixels per inch.
    double points = f.pointSizeF() > 0 ? f.pointSizeF() : QFontInfo(f).pixelSize() * 0.75;
    // The width is measured again after each step, for example 8 pt to 7.84 pt. The 4.5 pt floor
    // ends the loop even if the text is still too wide.
    while (DrawnWidth(w) > maxWidth && points > 4.5) {
        points *= 0.98;
        f.setPointSizeF(points);
        w->setFont(f);
    }
    // The size hint is capped at maxWidth, but the control is never made narrower than its drawn
    // text, so after stopping at the floor it can exceed maxWidth.
    w->resize(std::max(std::min(w->sizeHint().width(), maxWidth), DrawnWidth(w)), w->height());
}

namespace {

class CentreWhenFramed : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            auto *w = static_cast<QWidget *>(o);
            if (!MarginsOf(w).isNull()) {
                // Resizing comes first because centring works from the window's current size.
                w->resize(FitOnScreen(w, w->size()));
                CentreOnScreen(w);
            }
            // The filter is still running, so its deletion waits for the event loop; removing it
            // at once keeps later paints from moving a window the user has placed.
            deleteLater();
            w->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

// The window is the filter's parent, so a window destroyed before its first paint takes the filter
// with it.
void CentreAgainWhenFramed(QWidget *window) { window->installEventFilter(new CentreWhenFramed(window)); }

namespace {

// Relative luminance as the web's contrast guidelines define it.
double Luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextOn(const QColor &background)
{
    return ContrastRatio(background, Qt::black) >= ContrastRatio(background, Qt::white) ? QColor(Qt::black)
                                                                                          : QColor(Qt::white);
}

void ForceBaseColours(QWidget *w, const QColor &background)
{
    // Starting from the control's current palette leaves its other colour roles as they were.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, ReadableTextOn(background));
    w->setPalette(p);
}
