#pragma once
// Edits with the classic single-line behaviour and key hooks: the
// frequency field and the mode box of the pitch grid.

#include "widgets/controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QValidator>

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

