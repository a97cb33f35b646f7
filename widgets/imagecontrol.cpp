/*
 * Keeps a bitmap that is made on first use, independent of later changes to the widget's size, and
 * paints it at the top left corner.
 */
#include "widgets/imagecontrol.h"

#include <QPainter>

ImageControl::ImageControl(QWidget *parent) : QWidget(parent) {}

QImage &ImageControl::canvas()
{
    if (m_bitmap.isNull()) {
        // A QImage with a zero side is null, so an unsized control still gets one pixel to draw
        // on.
        m_bitmap = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        m_bitmap.fill(Qt::white);
    }
    return m_bitmap;
}

void ImageControl::setCanvasWidth(int w)
{
    QImage &old = canvas();
    if (w == old.width() || w < 1)
        return;
    QImage next(w, old.height(), QImage::Format_RGB32);
    next.fill(Qt::white);
    QPainter p(&next);
    p.drawImage(0, 0, old);
    p.end();
    // Replaces the image that old refers to, so old must not be read as the former bitmap from
    // here on.
    m_bitmap = next;
    update();
}

void ImageControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_bitmap.isNull())
        p.drawImage(0, 0, m_bitmap);
}
