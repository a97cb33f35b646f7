#include "ui/audiogram.h"

#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kLowest = 125, kHighest = 16000;
constexpr int kTopDb = hearing::kFloorDb, kBottomDb = hearing::kHighestCeilingDb;
const QColor kLeft(0, 70, 200), kRight(200, 20, 20);

// The plot area: room for the labels at the left and at the bottom.
QRectF Area(const QRect &b) { return QRectF(b.left() + 70, b.top() + 20, b.width() - 90, b.height() - 70); }

QColor Pale(QColor c)
{
    c.setAlpha(110);
    return c;
}

void Marker(QPainter &p, QPointF at, hearing::Ear ear, bool arrowDown)
{
    const double r = 7;
    if (ear == hearing::Ear::Left) {
        p.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
        p.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
    } else {
        p.drawEllipse(at, r, r);
    }
    if (arrowDown) {
        p.drawLine(at + QPointF(0, r), at + QPointF(0, r + 14));
        p.drawLine(at + QPointF(0, r + 14), at + QPointF(-4, r + 9));
        p.drawLine(at + QPointF(0, r + 14), at + QPointF(4, r + 9));
    }
}

void Ears(QPainter &p, const QRect &bounds, const hearing::Result &r, bool pale)
{
    for (hearing::Ear ear : {hearing::Ear::Left, hearing::Ear::Right}) {
        QColor colour = ear == hearing::Ear::Left ? kLeft : kRight;
        if (pale)
            colour = Pale(colour);
        QPen pen(colour, pale ? 1.5 : 2.5, pale ? Qt::DashLine : Qt::SolidLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath line;
        bool first = true;
        for (const hearing::Threshold &t : r.thresholds) {
            if (t.ear != ear)
                continue;
            const QPointF at(AudiogramX(t.frequency, bounds), AudiogramY(t.levelDb.value_or(r.ceilingDb), bounds));
            if (first)
                line.moveTo(at);
            else
                line.lineTo(at);
            first = false;
        }
        p.drawPath(line);
        pen.setStyle(Qt::SolidLine);
        p.setPen(pen);
        for (const hearing::Threshold &t : r.thresholds)
            if (t.ear == ear)
                Marker(p, QPointF(AudiogramX(t.frequency, bounds), AudiogramY(t.levelDb.value_or(r.ceilingDb), bounds)), ear,
                       !t.levelDb);
    }
}

} // namespace

double AudiogramX(int frequency, const QRect &bounds)
{
    const QRectF a = Area(bounds);
    return a.left() + a.width() * std::log(double(frequency) / kLowest) / std::log(double(kHighest) / kLowest);
}

double AudiogramY(int levelDb, const QRect &bounds)
{
    const QRectF a = Area(bounds);
    return a.top() + a.height() * double(levelDb - kTopDb) / double(kBottomDb - kTopDb);
}

void DrawAudiogram(QPainter &p, const QRect &bounds, const hearing::Result &current,
                   const std::vector<hearing::Result> &earlier)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(bounds, Qt::white);
    const QRectF a = Area(bounds);
    p.setPen(QPen(QColor(210, 210, 210), 1));
    for (int db = kTopDb; db <= kBottomDb; db += 10)
        p.drawLine(QPointF(a.left(), AudiogramY(db, bounds)), QPointF(a.right(), AudiogramY(db, bounds)));
    for (int f : {125, 250, 500, 1000, 2000, 4000, 8000, 16000})
        p.drawLine(QPointF(AudiogramX(f, bounds), a.top()), QPointF(AudiogramX(f, bounds), a.bottom()));
    p.setPen(Qt::black);
    p.drawRect(a);
    const QFontMetrics fm = p.fontMetrics();
    for (int db = kTopDb; db <= kBottomDb; db += 20) {
        const QString label = QString::number(db);
        p.drawText(QPointF(a.left() - 8 - fm.horizontalAdvance(label), AudiogramY(db, bounds) + fm.ascent() / 2.0), label);
    }
    for (int f : {125, 250, 500, 1000, 2000, 4000, 8000, 16000}) {
        const QString label = f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f);
        p.drawText(QPointF(AudiogramX(f, bounds) - fm.horizontalAdvance(label) / 2.0, a.bottom() + fm.height() + 2), label);
    }
    p.drawText(QPointF(a.center().x() - fm.horizontalAdvance(QStringLiteral("Frequenz (Hz)")) / 2.0, bounds.bottom() - 6),
               QStringLiteral("Frequenz (Hz)"));
    p.save();
    p.translate(bounds.left() + fm.height(), a.center().y());
    p.rotate(-90);
    const QString levels = QStringLiteral("Pegel (dBFS), leiser nach oben");
    p.drawText(QPointF(-fm.horizontalAdvance(levels) / 2.0, 0), levels);
    p.restore();
    // The ceiling: nothing was played below this line.
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
    p.drawLine(QPointF(a.left(), AudiogramY(current.ceilingDb, bounds)), QPointF(a.right(), AudiogramY(current.ceilingDb, bounds)));
    for (const hearing::Result &r : earlier)
        Ears(p, bounds, r, true);
    Ears(p, bounds, current, false);
    p.restore();
}

QImage AudiogramImage(const hearing::Result &current, const std::vector<hearing::Result> &earlier, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    DrawAudiogram(p, QRect(QPoint(0, 0), size), current, earlier);
    return image;
}
