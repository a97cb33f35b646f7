#pragma once
// An image control: a widget showing a bitmap that code draws on.

#include <QImage>
#include <QWidget>

class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget *parent);
    // The drawing surface; created at the control's size on first use.
    QImage &canvas();
    // Changes the bitmap's width, keeping what is drawn on the kept part.
    void setCanvasWidth(int width);
    // Shows what was drawn.
    void refresh() { update(); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage m_bitmap;
};
