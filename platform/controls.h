#pragma once
// Controls with the event semantics of a classic form toolkit: setting a value
// from code runs the same handler as a user action whenever the value really
// changes. Handlers run directly when code sets a value (an error then leaves
// through the caller) and inside the error guard when a user acts.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QValidator>
#include <functional>

using Handler = std::function<void()>;

// Accessible name (the caption, or the label beside the control) and the hint
// as tool tip and accessible description.
void Describe(QWidget *w, const QString &name, const QString &hint = QString());

// Runs h guarded on every click of a button.
void OnClick(QAbstractButton *button, Handler h);

// Check box whose ticked state set from code runs its click handler.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(const QString &caption, QWidget *parent);
    void setOnClick(Handler h) { m_onClick = std::move(h); }
    bool ticked() const { return isChecked(); }
    // Runs the click handler when the state changes.
    void setTicked(bool on);

private:
    Handler m_onClick;
    bool m_fromCode = false;
};

// Radio button: becoming selected (by code or user) runs its click handler;
// becoming unselected runs nothing.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    RadioButton(const QString &caption, QWidget *parent);
    void setOnClick(Handler h) { m_onClick = std::move(h); }
    bool selected() const { return isChecked(); }
    void select();

private:
    Handler m_onClick;
    bool m_fromCode = false;
};

// Horizontal track bar: its position set from code is clamped to the range
// and runs the change handler when it changes.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    TrackBar(int min, int max, int position, int tickInterval, QWidget *parent);
    void setOnChange(Handler h) { m_onChange = std::move(h); }
    int position() const { return value(); }
    void setPosition(int p);

private:
    Handler m_onChange;
    bool m_fromCode = false;
};

// A label that reacts to clicks.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString &caption, QWidget *parent);
    void setOnClick(Handler h) { m_onClick = std::move(h); }

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Handler m_onClick;
    bool m_afterDoubleClick = false;
};

// Keeps an edit on one line, as the classic single-line edit does: of a
// pasted or dropped text with line breaks only its first line goes in.
class SingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &text, int &cursor) const override;
};

// Single-line edit with key-press and double-click handlers.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget *parent);
    // Runs for every typed character before it is inserted; return false to
    // swallow it. The character code 13 stands for the Enter key.
    void setOnKeyPress(std::function<bool(int)> h) { m_onKeyPress = std::move(h); }
    void setOnDoubleClick(Handler h) { m_onDoubleClick = std::move(h); }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    std::function<bool(int)> m_onKeyPress;
    Handler m_onDoubleClick;
};

// Combo box with an edit part: its text set from code runs nothing; a pick
// from the list runs the change handler and is the only way the user changes
// the text. Keys, in the box or its open list, go to the key handler.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent);
    QString text() const { return currentText(); }
    void setText(const QString &t);
    void setOnChange(Handler h) { m_onChange = std::move(h); }
    // Return true to consume the key.
    void setOnKeyDown(std::function<bool(QKeyEvent *)> h) { m_onKeyDown = std::move(h); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    Handler m_onChange;
    std::function<bool(QKeyEvent *)> m_onKeyDown;
};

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
