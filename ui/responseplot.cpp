/*
 * Draws response curves on a logarithmic frequency axis and a level axis fitted to the data.
 * DrawResponse does all the drawing: the legend comes first, because its number of rows decides
 * where the plot begins, then the grid and captions, and last the curves, clipped to the plot. The
 * widget's paintEvent and ResponseImage both call it, so the screen and an image follow the same
 * rules. ResponsePlot only stores the curves and asks for a repaint when they are replaced.
 */
#include "ui/responseplot.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLowHz = 20, kHighHz = 20000;

// The level axis: from the curves' range, rounded out to 10 dB, at least 40 dB high.
std::pair<double, double> LevelRange(const std::vector<ResponseCurve> &curves)
{
    // Start values beyond any real level: if no point passes the filter, low stays above high and
    // the fixed range below is used.
    double low = 1e9, high = -1e9;
    for (const ResponseCurve &c : curves)
        for (const auto &[f, db] : c.points)
            if (f >= kLowHz && f <= kHighHz && std::isfinite(db) && db > -200) {
                low = std::min(low, db);
                high = std::max(high, db);
            }
    if (low > high)
        return {-60, 10};
    // Levels from -33 to 4 dB give an axis from -40 to 10.
    low = std::floor(low / 10) * 10;
    high = std::ceil(high / 10) * 10;
    // The top is kept and the axis grows downwards: -12 to -3 dB rounds to -20 to 0 and becomes
    // -40 to 0. This also keeps high - low from being 0, by which DrawResponse divides.
    if (high - low < 40)
        low = high - 40;
    return {low, high};
}

QString HzText(double f) { return f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f); }

} // namespace

void DrawResponse(QPainter &painter, const QRect &bounds, const std::vector<ResponseCurve> &curves)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(bounds, Qt::white);
    const QFontMetrics fm(painter.font());
    const int line = fm.height();
    // The legend above, one entry after another.
    int x = bounds.left() + line, y = bounds.top() + line / 2;
    for (const ResponseCurve &c : curves) {
        const int w = 2 * line + fm.horizontalAdvance(c.name) + line;
        // An entry that would pass the right edge starts a new row. Afterwards y is the top of the
        // last row, and the plot is placed below it.
        if (x + w > bounds.right()) {
            x = bounds.left() + line;
            y += line;
        }
        painter.setPen(QPen(c.colour, c.width, c.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(x, y + line / 2, x + 3 * line / 2, y + line / 2);
        painter.setPen(Qt::black);
        painter.drawText(x + 2 * line, y + fm.ascent(), c.name);
        x += w;
    }
    // Only its left and top are used. The left margin is as wide as "-100 dB" in the current font,
    // plus one line height.
    const QRect area(bounds.left() + fm.horizontalAdvance(QStringLiteral("-100 dB")) + line, y + 2 * line,
                     0, 0);
    const QRect plot(area.left(), area.top(), bounds.right() - line - area.left(),
                     bounds.bottom() - 2 * line - area.top());
    const auto [low, high] = LevelRange(curves);
    // Equal frequency ratios take equal widths: 20 Hz is at the left edge, 200 Hz a third of the
    // way, 20 kHz at the right.
    auto px = [&](double f) { return plot.left() + plot.width() * std::log(f / kLowHz) / std::log(kHighHz / kLowHz); };
    auto py = [&](double db) { return plot.bottom() - plot.height() * (db - low) / (high - low); };
    // The grid: every decade's steps, every 10 dB.
    painter.setPen(QPen(QColor(220, 220, 220), 1));
    for (double decade = 10; decade <= 10000; decade *= 10)
        for (int k = 1; k <= 9; ++k) {
            const double f = decade * k;
            // Drops the steps outside the axis, here 10 Hz and those from 30 kHz up.
            if (f >= kLowHz && f <= kHighHz)
                painter.drawLine(QPointF(px(f), plot.top()), QPointF(px(f), plot.bottom()));
        }
    // LevelRange returns multiples of 10, so the steps meet both ends of the axis exactly.
    for (double db = low; db <= high; db += 10)
        painter.drawLine(QPointF(plot.left(), py(db)), QPointF(plot.right(), py(db)));
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    for (double f : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        const QString t = HzText(f);
        painter.drawText(QPointF(px(f) - fm.horizontalAdvance(t) / 2.0, plot.bottom() + fm.ascent() + 2), t);
    }
    painter.drawText(QPointF(plot.right() - fm.horizontalAdvance(QStringLiteral("Hz")), plot.bottom() + 2 * line), QStringLiteral("Hz"));
    for (double db = low; db <= high; db += 10) {
        const QString t = QStringLiteral("%1 dB").arg(db);
        painter.drawText(QPointF(plot.left() - fm.horizontalAdvance(t) - 4, py(db) + fm.ascent() / 2.0 - 1), t);
    }
    // The curves, clipped to the plot, broken where a point is missing.
    painter.setClipRect(plot);
    for (const ResponseCurve &c : curves) {
        QPainterPath path;
        bool open = false;
        double lastF = 0;
        for (const auto &[f, db] : c.points) {
            const bool usable = std::isfinite(db) && db > -200;
            // A gap in the frequencies (a missing harmonic) breaks the line too.
            if (!usable || (open && f > lastF * 1.05)) {
                open = false;
                if (!usable)
                    continue;
            }
            const QPointF p(px(f), py(db));
            if (open)
                path.lineTo(p);
            else
                path.moveTo(p);
            open = true;
            lastF = f;
        }
        painter.setPen(QPen(c.colour, c.width, c.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawPath(path);
    }
    // Also lifts the clipping, so the caller's painter is as it was before.
    painter.restore();
}

QImage ResponseImage(const std::vector<ResponseCurve> &curves, QSize size)
{
    // A new QImage has undefined pixels; DrawResponse first fills the whole rectangle white.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawResponse(painter, image.rect(), curves);
    return image;
}

ResponsePlot::ResponsePlot(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(480, 300);
    setAccessibleName(QStringLiteral("Frequenzgang"));
    setAccessibleDescription(QStringLiteral("Noch keine Messung."));
}

// Replaces the curves and does not make the widget visible, though it hides QWidget::show() by
// name. The description gives screen readers the result in words.
void ResponsePlot::show(std::vector<ResponseCurve> curves, const QString &description)
{
    m_curves = std::move(curves);
    setAccessibleDescription(description);
    update();
}

void ResponsePlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DrawResponse(painter, rect(), m_curves);
}
