#pragma once
// Controls with the event semantics of a classic form toolkit: setting a value
// from code runs the same handler as a user action whenever the value really
// changes. Handlers run directly when code sets a value (an error then leaves
// through the caller) and inside the error guard when a user acts.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <functional>

using Handler = std::function<void()>;

// A value set from code: the control's own signal sees `fromCode` and runs
// nothing, then `handler` runs directly, so that an error leaves through the
// caller rather than the guard.
void SetFromCode(bool &fromCode, const std::function<void()> &change, const Handler &handler);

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
    // What a screen reader says of a position ("440 Hz" where the position
    // stands for a frequency); by default the position itself.
    void setValueText(std::function<QString(int position)> text);
    QString valueText() const;

private:
    Handler m_onChange;
    bool m_fromCode = false;
    std::function<QString(int)> m_valueText;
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

