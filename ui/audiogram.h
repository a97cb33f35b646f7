#pragma once
// The hearing test's audiogram: frequency on a logarithmic axis (125 Hz to
// 16 kHz), the level growing downwards (-110 dBFS at the top, 0 at the
// bottom), the left ear as blue crosses, the right ear as red circles, each
// ear's points joined; earlier results paler, dashed, beneath. A threshold not
// reached up to the ceiling is drawn at the ceiling with an arrow down.

#include "hearingtest/results.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <vector>

// Where a frequency and a level lie in the plot area of `bounds`.
double AudiogramX(int frequency, const QRect &bounds);
double AudiogramY(int levelDb, const QRect &bounds);

void DrawAudiogram(QPainter &painter, const QRect &bounds, const hearing::Result &current,
                   const std::vector<hearing::Result> &earlier);
// The audiogram as an image, for the PNG beside the results.
QImage AudiogramImage(const hearing::Result &current, const std::vector<hearing::Result> &earlier,
                      QSize size = QSize(800, 520));
