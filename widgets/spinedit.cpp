/*
 * An integer field whose value lives only in the text of its line edit. value() parses that text
 * on each call, and changes by code or by steps write it through setTextFromCode(). While
 * m_fromCode is set, the textChanged connection stays silent, so only other edits run the change
 * handler from there.
 */
#include "widgets/spinedit.h"

#include "widgets/controls.h"
#include "base/errors.h"
#include "widgets/guard.h"
#include "base/numbertext.h"
#include "widgets/qtext.h"

#include <QLineEdit>
#include <limits>

SpinEdit::SpinEdit(int min, int max, int value, int increment, QWidget *parent)
    : QAbstractSpinBox(parent), m_min(min), m_max(max), m_increment(increment)
{
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    SetFromCode(m_fromCode, [&] { lineEdit()->setText(QString::number(clamp(value))); }, nullptr);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!m_fromCode && m_onChange)
            RunHandler(m_onChange);
    });
}

int SpinEdit::clamp(int v) const
{
    // Equal limits mean no limits.
    if (m_min == m_max)
        return v;
    return std::clamp(v, m_min, m_max);
}

int SpinEdit::accessibleMinimum() const { return m_min == m_max ? std::numeric_limits<int>::min() : m_min; }

int SpinEdit::accessibleMaximum() const { return m_min == m_max ? std::numeric_limits<int>::max() : m_max; }

int SpinEdit::value() const { return SpinTextValue(S(lineEdit()->text()), m_min); }

QString SpinEdit::textValue() const { return lineEdit()->text(); }

void SpinEdit::setTextFromCode(const QString &t)
{
    if (t != lineEdit()->text())
        SetFromCode(m_fromCode, [&] { lineEdit()->setText(t); }, m_onChange);
}

void SpinEdit::setValue(int v) { setTextFromCode(QString::number(clamp(v))); }

// Acts like the user's typing: it is not clamped, and a change reaches the handler through
// textChanged.
void SpinEdit::typeText(const QString &t) { lineEdit()->setText(t); }

void SpinEdit::stepBy(int steps)
{
    // Arrow buttons, keys and the wheel are user actions.
    RunHandler([this, steps] {
        // Computed in 64 bits, since a step up from 2147483647 would overflow an int.
        const int64_t next = int64_t(value()) + int64_t(steps) * m_increment;
        setValue(checked::to32(next));
    });
}

void SpinEdit::focusOutEvent(QFocusEvent *e)
{
    int32_t v = 0;
    // Numbers may leave the range while being typed; with limits 1 and 10, "50" becomes "10" here.
    if (TryStrToInt(S(lineEdit()->text()), v) && clamp(v) != v)
        RunHandler([this, v] { setValue(clamp(v)); });
    QAbstractSpinBox::focusOutEvent(e);
}
