#include "widgets/edits.h"

#include "widgets/guard.h"

#include <QAbstractItemView>
#include <QKeyEvent>

QValidator::State SingleLineValidator::validate(QString &text, int &cursor) const
{
    auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    const qsizetype first = std::find_if(text.cbegin(), text.cend(), isBreak) - text.cbegin();
    if (first == text.size())
        return Acceptable;
    // The text held no break before this change, so the first one lies in
    // what was just inserted, which ends at the cursor: keep the inserted
    // part's first line and what followed the insertion.
    const qsizetype end = std::max<qsizetype>(cursor, first);
    QString tail = text.mid(end);
    tail.removeIf(isBreak);
    text = text.left(first) + tail;
    cursor = int(first);
    return Acceptable;
}

Edit::Edit(QWidget *parent) : QLineEdit(parent) { setValidator(new SingleLineValidator(this)); }

void Edit::keyPressEvent(QKeyEvent *e)
{
    if (m_onKeyPress) {
        int code = 0;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            code = 13;
        else if (!e->text().isEmpty())
            code = e->text().at(0).unicode();
        if (code != 0) {
            bool keep = true;
            Guarded([&] { keep = m_onKeyPress(code); });
            if (!keep || code == 13)
                return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void Edit::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    if (m_onDoubleClick)
        RunHandler(m_onDoubleClick);
}

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setValidator(new SingleLineValidator(this));
    // Only a pick from the list changes the text: no typing, pasting or
    // dropping into the edit part.
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    view()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this] {
        if (m_onChange)
            RunHandler(m_onChange);
    });
}

void ComboBox::setText(const QString &t)
{
    const QSignalBlocker block(this);
    setEditText(t);
}

bool ComboBox::eventFilter(QObject *o, QEvent *e)
{
    if (o == view() && e->type() == QEvent::KeyPress) {
        // The open list takes no keys either: it closes, and the key goes
        // where the box's own keys go.
        hidePopup();
        if (m_onKeyDown)
            Guarded([&] { m_onKeyDown(static_cast<QKeyEvent *>(e)); });
        return true;
    }
    if (e->type() == QEvent::KeyPress && m_onKeyDown) {
        bool consumed = false;
        Guarded([&] { consumed = m_onKeyDown(static_cast<QKeyEvent *>(e)); });
        if (consumed)
            return true;
    }
    return QComboBox::eventFilter(o, e);
}

void ComboBox::keyPressEvent(QKeyEvent *e)
{
    if (m_onKeyDown) {
        bool consumed = false;
        Guarded([&] { consumed = m_onKeyDown(e); });
        if (consumed)
            return;
    }
    QComboBox::keyPressEvent(e);
}

