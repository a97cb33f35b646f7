#pragma once
// The hearing test's audiogram, drawn and as a view: frequency on a
// logarithmic axis (125 Hz to 16 kHz), the level growing downwards (-110 dBFS
// at the top, 0 at the bottom), the left ear as blue crosses, the right ear as
// red circles, each ear's points joined; earlier results paler, dashed,
// beneath, their dates in the legend above the plot. A threshold not reached
// up to the ceiling is drawn at the ceiling with an arrow down; an uncertain
// one hollow and grey. The margins follow the font, so that a large font fits.

#include "hearingtest/results.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

// Where a frequency and a level lie in the plot area of `bounds`, for text in
// `font` (the application's by default).
double AudiogramX(int frequency, const QRect &bounds, const QFont &font = QFont());
double AudiogramY(int levelDb, const QRect &bounds, const QFont &font = QFont());

void DrawAudiogram(QPainter &painter, const QRect &bounds, const hearing::Result &current,
                   const std::vector<hearing::Result> &earlier);
// The audiogram as an image.
QImage AudiogramImage(const hearing::Result &current, const std::vector<hearing::Result> &earlier,
                      QSize size = QSize(800, 520));
// The PNG saved beside the results: a title with the date, the audiogram,
// how to read it, and the note that this is no medical test.
QImage AudiogramSheet(const hearing::Result &result);
// "Dies ist kein medizinischer Test. ..."
QString NotMedicalNote();

// The audiogram of a result and the earlier ones drawn beneath, with its
// legend; its accessible description lists the points.
class AudiogramView : public QWidget {
public:
    explicit AudiogramView(QWidget *parent = nullptr);
    void show(const hearing::Result &current, const std::vector<hearing::Result> &earlier);
    // The earlier results drawn beneath.
    size_t comparedCount() const { return m_earlier.size(); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    hearing::Result m_current;
    std::vector<hearing::Result> m_earlier;
};

// A threshold as the table shows it: "-75 dBFS", "nicht gehört", "≤ -110 dBFS", "-55 dBFS (unsicher)".
QString ThresholdText(const std::optional<hearing::Threshold> &t);
