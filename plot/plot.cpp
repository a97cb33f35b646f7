/*
 * Paints a tone's curve into the caller's image over a freshly cleared grid. DrawWaveform works
 * out its vertical scale, paints the frame, fills PlotSamples while finding the peak, and only
 * then turns samples into points, because the scaling needs the peak of the whole row. Samples and
 * polygon persist between calls, so two drawings must not run at once.
 */
#include "plot/plot.h"

#include "base/errors.h"
#include "base/numbertext.h"

#include <QPainter>
#include <cmath>

std::vector<long double> PlotSamples;

namespace {

const QColor kBackground(196, 255, 255);
const QColor kGrid(192, 192, 192);

// The painter as the drawing routines use it: no smoothing, 1-pixel pens.
void Prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
}

void DrawFrame(QPainter &p, int w, int h, long double frequency)
{
    const int g = h / 10;
    // The outlined rectangle from (0, 0) to (w, h) clears the image.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kBackground);
    // A 1-pixel pen draws the outline one pixel beyond the given size, so w - 1 and h - 1 cover
    // the image exactly.
    p.drawRect(0, 0, w - 1, h - 1);

    QFont font = p.font();
    font.setPointSize(12);
    font.setBold(true);
    p.setFont(font);

    p.setPen(QPen(kGrid, 1));
    for (int i = 1; i <= 10; ++i)
        p.drawLine(0, i * g, w, i * g);
    const int vertical = h > 0 ? (w / h) * 11 : 0;
    for (int i = 1; i <= vertical; ++i)
        p.drawLine(i * g, 0, i * g, h);

    p.setPen(QPen(Qt::black, 1));
    p.drawLine(0, h / 2, w, h / 2);

    if (frequency > 0) {
        // Text with the brush colour behind it.
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(kBackground);
        // The text rectangles are empty and give only a position; without TextDontClip nothing
        // would show.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
        p.drawText(QRect(5, 2, 0, 0), flags, PlotCaption(frequency));
        if (frequency > 8000)
            p.drawText(QRect(300, 2, 0, 0), flags, QStringLiteral("Achtung: Bildschirmauflösung zu gering!"));
        p.setBackgroundMode(Qt::TransparentMode);
    }
}

} // namespace

QString PlotCaption(long double frequency)
{
    // The period divides by the frequency, so it must not be 0; DrawFrame asks only above 0.
    return QStringLiteral("f = ") + QString::fromStdString(FormatWhole(frequency)) + QStringLiteral(" Hz   T = ")
           + QString::fromStdString(FormatUpTo3(1000.0L / frequency)) + QStringLiteral(" ms");
}

void DrawPlotFrame(QImage &image, long double frequency)
{
    QPainter p(&image);
    Prepare(p);
    DrawFrame(p, image.width(), image.height(), frequency);
}

void DrawWaveform(QImage &image, long double frequency, const PlotSettings &s)
{
    const int w = image.width();
    const int h = image.height();
    const int mid = h / 2;
    const long double hs = static_cast<long double>(s.horizontal) / 8.0L;
    const int32_t v = checked::mul(checked::mul(s.vertical, 8) / 5, s.amplitude);

    QPainter p(&image);
    Prepare(p);
    DrawFrame(p, w, h, frequency);

    // Starting at 1 keeps the later division away from 0 and leaves quiet curves small: only peaks
    // above 1 are scaled down.
    long double peak = 1.0L;
    if (PlotSamples.size() < static_cast<size_t>(w) + 1)
        PlotSamples.resize(static_cast<size_t>(w) + 1);
    for (int i = 0; i <= w; ++i) {
        const long double sample =
            ScaledSampleFast(s.shape, *s.weights, (static_cast<long double>(i) * frequency) * hs);
        PlotSamples[i] = sample;
        if (fabsl(sample) > peak)
            peak = fabsl(sample);
    }

    // One point per column, from the centre line at column 0 onwards.
    static QPolygon curve;
    curve.resize(w + 2);
    curve[0] = QPoint(0, mid);
    // With vertical 5, amplitude 100 and peak 1, v is 40 / 5 * 100 = 800 and factor is 80, so a
    // sample of 0.5 lands 40 pixels above mid; it is subtracted because y grows downwards.
    const long double factor = ((10.0L / peak) * static_cast<long double>(v)) / 100.0L;
    for (int i = 0; i <= w; ++i)
        curve[i + 1] = QPoint(i, mid - static_cast<int>(checked::round(factor * PlotSamples[i])));
    p.setPen(QPen(Qt::black, 1));
    p.drawPolyline(curve);
}
