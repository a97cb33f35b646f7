/*
 * Draws hearing test results as an audiogram, with frequency across and level downward, for a
 * widget, a plain image and a printable sheet. These three end in DrawAudiogram, which takes the
 * font from its painter. Area derives the plot rectangle from the bounds and that font, and
 * AudiogramX and AudiogramY map values into it, so grid, labels, curves and marks line up only
 * while they share the same bounds and font. Nothing is cached: the geometry is computed anew for
 * each point. The widget keeps the last results handed to it and redraws from them.
 */
#include "ui/audiogram.h"
#include "widgets/qtext.h"

#include <QDateTime>
#include <QPainter>
#include <QStringList>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextOption>

#include <cmath>

namespace {

// The ends of the frequency scale, seven octaves apart. The grid and label lists in DrawAudiogram
// and the "16k" measured in Area are written out separately, so a change here has to be carried
// over to them.
constexpr int kLowest = 125, kHighest = 16000;
// The level scale is fixed rather than fitted to a result, so a given level lies at the same
// height in earlier and current curves.
constexpr int kTopDb = hearing::kFloorDb, kBottomDb = hearing::kHighestCeilingDb;
const QColor kLeft(0, 70, 200), kRight(200, 20, 20), kUncertain(130, 130, 130);

// The plot area: room for the legend above, the level labels and the axis
// title at the left, the frequency labels and the axis title below, all
// measured in the font.
QRectF Area(const QRect &b, const QFont &font)
{
    const QFontMetricsF fm(font);
    // From the left: the rotated axis title takes one font height, then come the gap and the
    // widest level label expected, whose right edge ends 6 short of the plot.
    const double left = fm.height() + 6 + fm.horizontalAdvance(QStringLiteral("-110")) + 8;
    const double top = fm.height() + 12;
    // The last frequency label is centred on the right edge of the plot, so half of it sticks out.
    const double right = fm.horizontalAdvance(QStringLiteral("16k")) / 2 + 8;
    // Two text rows: tick labels and the axis title. The title's descent ends 2 * height + 6 below
    // the plot, which leaves 6 to spare.
    const double bottom = 2 * fm.height() + 12;
    return QRectF(b.left() + left, b.top() + top, b.width() - left - right, b.height() - top - bottom);
}

QColor Pale(QColor c)
{
    c.setAlpha(110);
    return c;
}

// Text that does not parse as an ISO date is shown as it stands instead of being dropped.
QString ShortDate(const std::string &when)
{
    const QDateTime t = QDateTime::fromString(QString::fromStdString(when), Qt::ISODate);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy")) : QString::fromStdString(when);
}

// Draws with the pen and brush the caller has set. The mark reaches 7 from its centre; the arrow
// for a tone not heard starts at that edge and ends 21 below the centre.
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
        // Without this a brush left on the painter would fill the open curve and the circles.
        p.setBrush(Qt::NoBrush);
        QPainterPath line;
        bool first = true;
        // Points are joined in the order they are stored, so the thresholds of one ear must be
        // sorted by frequency or the line runs back and forth.
        for (const hearing::Threshold &t : r.thresholds) {
            if (t.ear != ear)
                continue;
            // A tone not heard has no level and is placed at this result's own ceiling, which for
            // an earlier result may differ from the dotted line of the current one.
            const QPointF at(AudiogramX(t.frequency, bounds, p.font()),
                             AudiogramY(t.levelDb.value_or(r.ceilingDb), bounds, p.font()));
            if (first)
                line.moveTo(at);
            else
                line.lineTo(at);
            first = false;
        }
        p.drawPath(line);
        // A second pass, so that the marks lie on top of the finished line.
        for (const hearing::Threshold &t : r.thresholds) {
            if (t.ear != ear)
                continue;
            // Grey for uncertain values is kept to the current result; earlier ones stay in their
            // pale ear colour. This pen is solid even where the line is dashed.
            QPen mark(t.uncertain && !pale ? kUncertain : colour, pale ? 1.5 : 2.5);
            p.setPen(mark);
            Marker(p, QPointF(AudiogramX(t.frequency, bounds, p.font()), AudiogramY(t.levelDb.value_or(r.ceilingDb), bounds, p.font())),
                   ear, !t.levelDb);
        }
    }
}

// The legend above the plot: the two ears' marks, and the dates of the
// earlier results drawn beneath.
void Legend(QPainter &p, const QRectF &area, const std::vector<hearing::Result> &earlier)
{
    const QFontMetricsF fm(p.font());
    double x = area.left();
    const double y = area.top() - 8 - fm.descent();
    // The middle of the text's height, so that marks and the dash sample sit level with the words.
    const double mid = y - fm.ascent() / 2 + fm.descent() / 2;
    for (hearing::Ear ear : {hearing::Ear::Left, hearing::Ear::Right}) {
        p.setPen(QPen(ear == hearing::Ear::Left ? kLeft : kRight, 2));
        Marker(p, QPointF(x + 7, mid), ear, false);
        p.setPen(Qt::black);
        const QString text = ear == hearing::Ear::Left ? QStringLiteral("linkes Ohr") : QStringLiteral("rechtes Ohr");
        p.drawText(QPointF(x + 18, y), text);
        x += 18 + fm.horizontalAdvance(text) + 16;
    }
    if (earlier.empty())
        return;
    QStringList dates;
    for (const hearing::Result &r : earlier)
        dates << ShortDate(r.when);
    p.setPen(QPen(Pale(Qt::black), 1.5, Qt::DashLine));
    p.drawLine(QPointF(x, mid), QPointF(x + 20, mid));
    p.setPen(QColor(90, 90, 90));
    const QString text = QStringLiteral("früher: %1").arg(dates.join(QStringLiteral(", ")));
    // Many dates are cut with an ellipsis at the plot's right edge.
    p.drawText(QPointF(x + 26, y), fm.elidedText(text, Qt::ElideRight, area.right() - x - 26));
}

} // namespace

// Logarithmic, so each octave is equally wide: 1000 Hz is three of the seven octaves above 125 Hz
// and lands at 3/7 of the width. The frequency must be above 0.
double AudiogramX(int frequency, const QRect &bounds, const QFont &font)
{
    const QRectF a = Area(bounds, font);
    return a.left() + a.width() * std::log(double(frequency) / kLowest) / std::log(double(kHighest) / kLowest);
}

// Linear, with the quietest level at the top. Values outside the scale are not clamped and land
// outside the plot.
double AudiogramY(int levelDb, const QRect &bounds, const QFont &font)
{
    const QRectF a = Area(bounds, font);
    return a.top() + a.height() * double(levelDb - kTopDb) / double(kBottomDb - kTopDb);
}

// Paints from back to front: background, grid, labels, ceiling, earlier results, then the current
// one, so that it stays readable on top. The painter's state is restored at the end.
void DrawAudiogram(QPainter &p, const QRect &bounds, const hearing::Result &current,
                   const std::vector<hearing::Result> &earlier)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(bounds, Qt::white);
    const QFont font = p.font();
    const QRectF a = Area(bounds, font);
    p.setPen(QPen(QColor(210, 210, 210), 1));
    for (int db = kTopDb; db <= kBottomDb; db += 10)
        p.drawLine(QPointF(a.left(), AudiogramY(db, bounds, font)), QPointF(a.right(), AudiogramY(db, bounds, font)));
    for (int f : {125, 250, 500, 1000, 2000, 4000, 8000, 16000})
        p.drawLine(QPointF(AudiogramX(f, bounds, font), a.top()), QPointF(AudiogramX(f, bounds, font), a.bottom()));
    p.setPen(Qt::black);
    p.drawRect(a);
    const QFontMetricsF fm(font);
    for (int db = kTopDb; db <= kBottomDb; db += 20) {
        const QString label = QString::number(db);
        p.drawText(QPointF(a.left() - 6 - fm.horizontalAdvance(label), AudiogramY(db, bounds, font) + fm.ascent() / 2.5), label);
    }
    for (int f : {125, 250, 500, 1000, 2000, 4000, 8000, 16000}) {
        const QString label = f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f);
        p.drawText(QPointF(AudiogramX(f, bounds, font) - fm.horizontalAdvance(label) / 2.0, a.bottom() + fm.ascent() + 4), label);
    }
    const QString frequencyTitle = QStringLiteral("Frequenz (Hz)");
    p.drawText(QPointF(a.center().x() - fm.horizontalAdvance(frequencyTitle) / 2.0, a.bottom() + fm.height() + fm.ascent() + 6),
               frequencyTitle);
    p.save();
    // After the turn the text runs upward and its ascent points left, so a baseline one ascent in
    // from the edge just keeps the letters inside the bounds.
    p.translate(bounds.left() + fm.ascent(), a.center().y());
    p.rotate(-90);
    const QString levels = QStringLiteral("Pegel (dBFS) – oben leiser, oben besser");
    p.drawText(QPointF(-fm.horizontalAdvance(levels) / 2.0, 0), fm.elidedText(levels, Qt::ElideRight, a.height()));
    p.restore();
    // The ceiling: nothing was played below this line.
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
    p.drawLine(QPointF(a.left(), AudiogramY(current.ceilingDb, bounds, font)),
               QPointF(a.right(), AudiogramY(current.ceilingDb, bounds, font)));
    for (const hearing::Result &r : earlier)
        Ears(p, bounds, r, true);
    Ears(p, bounds, current, false);
    Legend(p, a, earlier);
    p.restore();
}

// The image needs no fill of its own, since DrawAudiogram paints the whole of its bounds white.
QImage AudiogramImage(const hearing::Result &current, const std::vector<hearing::Result> &earlier, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    DrawAudiogram(p, QRect(QPoint(0, 0), size), current, earlier);
    return image;
}

QString NotMedicalNote()
{
    return QStringLiteral("Dies ist kein medizinischer Test. Die Pegel beziehen sich auf Ihre Geräte (dBFS), nicht auf "
                          "ein geeichtes Audiometer. Wenn Sie den Eindruck haben, schlecht zu hören, sprechen Sie bitte "
                          "mit einer Ärztin oder einem Arzt.");
}

QImage AudiogramSheet(const hearing::Result &result)
{
    const QSize size(900, 760);
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and DrawAudiogram whitens only its own part of the
    // sheet.
    image.fill(Qt::white);
    QPainter p(&image);
    QFont title = p.font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setBold(true);
    const QFont text = p.font();
    const QFontMetricsF fm(text);
    const QDateTime when = QDateTime::fromString(QString::fromStdString(result.when), Qt::ISODate);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(QRectF(20, 12, size.width() - 40, QFontMetricsF(title).height() + 4), Qt::AlignLeft,
               QStringLiteral("Hörtest vom %1").arg(when.isValid() ? when.toString(QStringLiteral("dd.MM.yyyy, HH:mm"))
                                                                   : QString::fromStdString(result.when)));
    // Back to the normal font before the plot is drawn, because its margins and labels follow the
    // painter's font.
    p.setFont(text);
    const double top = 20 + QFontMetricsF(title).height() + 8;
    // Room for six lines of explanation; the plot gets what remains between the title and this
    // block. A longer text needs a larger factor.
    const double textHeight = 6 * fm.height() + 24;
    DrawAudiogram(p, QRect(10, int(top), size.width() - 20, int(size.height() - top - textHeight)), result, {});
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    p.setPen(Qt::black);
    p.drawText(QRectF(20, size.height() - textHeight + 4, size.width() - 40, textHeight - 8),
               QStringLiteral("× linkes Ohr (blau), ○ rechtes Ohr (rot). Je weiter oben ein Zeichen steht, desto leiser "
                              "war der leiseste Ton, den Sie gehört haben. Ein Pfeil nach unten: bis zur Obergrenze (%1 "
                              "dBFS) nicht gehört.\n")
                       .arg(result.ceilingDb)
                   + NotMedicalNote(),
               wrap);
    return image;
}

// No threshold gives an empty text. Without a level, "unsicher" takes precedence over "nicht
// gehört"; with one, uncertainty is appended, as in "≤ -90 dBFS (unsicher)" for a level of -90
// marked as below the floor.
QString ThresholdText(const std::optional<hearing::Threshold> &t)
{
    if (!t)
        return QString();
    if (!t->levelDb)
        return t->uncertain ? QStringLiteral("unsicher") : QStringLiteral("nicht gehört");
    const QString level = (t->belowFloor ? QStringLiteral("≤ %1 dBFS") : QStringLiteral("%1 dBFS")).arg(*t->levelDb);
    return t->uncertain ? level + QStringLiteral(" (unsicher)") : level;
}

AudiogramView::AudiogramView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(360, 220);
    setAccessibleName(QStringLiteral("Audiogramm"));
}

// Takes over the results and schedules a repaint; it does not itself make the widget visible. The
// description for screen readers is rebuilt here as well, from the current thresholds only, as a
// painted picture offers them no text.
void AudiogramView::show(const hearing::Result &current, const std::vector<hearing::Result> &earlier)
{
    m_current = current;
    m_earlier = earlier;
    QStringList points;
    for (const hearing::Threshold &t : current.thresholds)
        points << QStringLiteral("%1 Hz %2: %3")
                      .arg(t.frequency)
                      .arg(t.ear == hearing::Ear::Left ? QStringLiteral("links") : QStringLiteral("rechts"), ThresholdText(t));
    setAccessibleDescription(points.join(QStringLiteral("; ")));
    update();
}

void AudiogramView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    DrawAudiogram(p, rect(), m_current, m_earlier);
}
