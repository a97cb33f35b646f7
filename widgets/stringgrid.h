#pragma once
// The pitch grid's table control.

#include "widgets/controls.h"

#include <QTableWidget>

// A string grid: cells of text, a current cell, mouse-down and key-down hooks
// that run before the grid reacts.
class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit StringGrid(QWidget *parent);
    int colCount() const { return columnCount(); }
    int rowCountAll() const { return rowCount(); }
    void setSize(int cols, int rows);
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    int col() const { return currentColumn(); }
    int row() const { return currentRow(); }
    void setCurrent(int col, int row);
    void setBackground(const QColor &c);
    QColor background() const { return m_background; }
    // The accessible name of a cell from its place and text.
    void setCellDescription(std::function<QString(int col, int row, const QString &text)> d)
    {
        m_describeCell = std::move(d);
    }
    int defaultColWidth() const { return m_colWidth; }
    int defaultRowHeight() const { return m_rowHeight; }
    void setDefaultSizes(int colWidth, int rowHeight);
    // Return false to stop the grid's own handling of the key.
    void setOnKeyDown(std::function<bool(QKeyEvent *)> h) { m_onKeyDown = std::move(h); }
    void setOnMouseDown(Handler h) { m_onMouseDown = std::move(h); }

    // No type-ahead: letters and digits play the current cell like any key.
    void keyboardSearch(const QString &) override {}

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    std::function<bool(QKeyEvent *)> m_onKeyDown;
    std::function<QString(int, int, const QString &)> m_describeCell;
    QColor m_background = Qt::white;
    Handler m_onMouseDown;
    int m_colWidth = 40;
    int m_rowHeight = 14;
};
