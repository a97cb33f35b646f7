#pragma once
// A spin edit read from its text at every use: a text that is not a whole
// number reads as the lower limit; a typed value outside the range counts as
// typed until the field loses the focus; a range with min == max (0..0) means
// no limits. The change handler runs whenever the text changes.

#include <QAbstractSpinBox>
#include <functional>

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    // What assistive technology reads and sets (Qt's spin box accessibility
    // asks for these names); a value set that way counts as typed.
    Q_PROPERTY(int value READ value WRITE typeValue)
    Q_PROPERTY(int minimum READ accessibleMinimum)
    Q_PROPERTY(int maximum READ accessibleMaximum)
    Q_PROPERTY(int singleStep READ increment)
public:
    SpinEdit(int min, int max, int value, int increment, QWidget *parent);

    int value() const;
    // Clamped to the range (unless unlimited); runs the change handler when
    // the text changes.
    void setValue(int v);
    QString textValue() const;
    // Sets the text as if typed by the user (no clamping, handler runs guarded).
    void typeText(const QString &t);
    int minValue() const { return m_min; }
    int maxValue() const { return m_max; }
    int increment() const { return m_increment; }
    void typeValue(int v) { typeText(QString::number(v)); }
    // A field without limits reports the whole range of its numbers.
    int accessibleMinimum() const;
    int accessibleMaximum() const;
    void setOnChange(std::function<void()> h) { m_onChange = std::move(h); }

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
    void fixup(QString &) const override {}
    void focusOutEvent(QFocusEvent *e) override;

private:
    int clamp(int v) const;
    void setTextFromCode(const QString &t);

    int m_min;
    int m_max;
    int m_increment;
    bool m_fromCode = false;
    std::function<void()> m_onChange;
};
