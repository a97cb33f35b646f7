#include "widgets/stringgrid.h"

#include "widgets/guard.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

StringGrid::StringGrid(QWidget *parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    // Narrow cells show their whole text ("440 a1") as a classic grid does.
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setBackground(Qt::white);
}

void StringGrid::setDefaultSizes(int colWidth, int rowHeight)
{
    m_colWidth = colWidth;
    m_rowHeight = rowHeight;
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(colWidth);
    verticalHeader()->setDefaultSectionSize(rowHeight);
}

void StringGrid::setSize(int cols, int rows)
{
    setColumnCount(cols);
    setRowCount(rows);
}

QString StringGrid::cell(int c, int r) const
{
    const QTableWidgetItem *it = item(r, c);
    return it ? it->text() : QString();
}

void StringGrid::setCell(int c, int r, const QString &text)
{
    QTableWidgetItem *it = item(r, c);
    if (!it) {
        it = new QTableWidgetItem(text);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(r, c, it);
    } else {
        it->setText(text);
    }
    // The grid shows no headers; a screen reader hears where a cell lies.
    if (m_describeCell)
        it->setData(Qt::AccessibleTextRole, m_describeCell(c, r, text));
}

void StringGrid::setCurrent(int c, int r) { setCurrentCell(r, c); }

void StringGrid::setBackground(const QColor &c)
{
    // The cell padding's style sheet takes the colours from the style sheet,
    // not the palette, so the colour goes there too, with black text: our
    // light colours stay readable under a dark palette. A style sheet also
    // resets the font to the application's: the window's is set again.
    m_background = c;
    setStyleSheet(QStringLiteral("QTableView { background-color: %1; color: black; } "
                                 "QTableView::item { padding: 0px 1px; }")
                      .arg(c.name()));
    if (window() != this)
        setFont(window()->font());
}

void StringGrid::keyPressEvent(QKeyEvent *e)
{
    // Tab moves from cell to cell; Ctrl+Tab and Ctrl+Shift+Tab leave the
    // grid for the next or previous control, as Qt's multi-line controls do.
    // That Tab plays nothing (the Ctrl key's own press plays the cell, as
    // every key pressed in the grid does).
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (e->modifiers() & Qt::ControlModifier)) {
        const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(!back);
        return;
    }
    if (m_onKeyDown) {
        bool proceed = true;
        if (!Guarded([&] { proceed = m_onKeyDown(e); }))
            proceed = false;
        if (!proceed)
            return;
    }
    QTableWidget::keyPressEvent(e);
}

void StringGrid::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        QTableWidget::mousePressEvent(e);
    if (m_onMouseDown)
        RunHandler(m_onMouseDown);
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Every press counts, the second of a double click too.
    mousePressEvent(e);
}
