#pragma once
// A measured response drawn: frequency on a logarithmic axis (20 Hz to
// 20 kHz), level in dB upwards, the response as a strong line, the second
// and third harmonics as thinner ones, earlier measurements paler and dashed
// beneath, a legend above. The margins follow the font.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <vector>

struct ResponseCurve {
    QString name; // in the legend
    std::vector<std::pair<double, double>> points; // Hz, dB; gaps where a point is missing
    QColor colour;
    bool dashed = false;
    double width = 2;
};

void DrawResponse(QPainter &painter, const QRect &bounds, const std::vector<ResponseCurve> &curves);
QImage ResponseImage(const std::vector<ResponseCurve> &curves, QSize size = QSize(900, 540));

class ResponsePlot : public QWidget {
public:
    explicit ResponsePlot(QWidget *parent = nullptr);
    void show(std::vector<ResponseCurve> curves, const QString &description);
    const std::vector<ResponseCurve> &curves() const { return m_curves; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    std::vector<ResponseCurve> m_curves;
};
