#include "widgets/controls.h"

#include <QAccessibleWidget>

#include "widgets/guard.h"

#include <QMouseEvent>

void Describe(QWidget *w, const QString &name, const QString &hint)
{
    // A button or label named by its own caption keeps no fixed name, so that
    // a screen reader hears the caption the window shows at that moment.
    QString caption;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        caption = b->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        caption = l->text();
    if (name != caption || caption.isEmpty())
        w->setAccessibleName(name);
    if (!hint.isEmpty()) {
        w->setToolTip(hint);
        w->setAccessibleDescription(hint);
    }
}

void SetFromCode(bool &fromCode, const std::function<void()> &change, const Handler &handler)
{
    fromCode = true;
    change();
    fromCode = false;
    if (handler)
        handler();
}

void OnClick(QAbstractButton *button, Handler h)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [h] { RunHandler(h); });
}

CheckBox::CheckBox(const QString &caption, QWidget *parent) : QCheckBox(caption, parent)
{
    Describe(this, caption);
    // A user's click has already changed the state when clicked() arrives.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!m_fromCode && m_onClick)
            RunHandler(m_onClick);
    });
}

void CheckBox::setTicked(bool on)
{
    if (on != isChecked())
        SetFromCode(m_fromCode, [&] { setChecked(on); }, m_onClick);
}

RadioButton::RadioButton(const QString &caption, QWidget *parent) : QRadioButton(caption, parent)
{
    Describe(this, caption);
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_fromCode && m_onClick)
            RunHandler(m_onClick);
    });
}

void RadioButton::select()
{
    if (!isChecked())
        SetFromCode(m_fromCode, [&] { setChecked(true); }, m_onClick);
}

TrackBar::TrackBar(int min, int max, int position, int tickInterval, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    SetFromCode(m_fromCode, [&] {
        setRange(min, max);
        setValue(position);
    }, nullptr);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(tickInterval);
    setPageStep(std::max(1, (max - min) / 20));
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!m_fromCode && m_onChange)
            RunHandler(m_onChange);
    });
}

namespace {

// A track bar as a screen reader meets it: a slider whose value text is
// the track bar's own.
class TrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackBarAccessible(TrackBar *t) : QAccessibleWidget(t, QAccessible::Slider) {}
    TrackBar *trackBar() const { return static_cast<TrackBar *>(object()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this)
                                                : QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? trackBar()->valueText() : QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return trackBar()->value(); }
    void setCurrentValue(const QVariant &value) override { trackBar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return trackBar()->maximum(); }
    QVariant minimumValue() const override { return trackBar()->minimum(); }
    QVariant minimumStepSize() const override { return trackBar()->singleStep(); }
};

QAccessibleInterface *TrackBarInterface(const QString &, QObject *object)
{
    auto *t = qobject_cast<TrackBar *>(object);
    return t ? new TrackBarAccessible(t) : nullptr;
}

} // namespace

void TrackBar::setValueText(std::function<QString(int)> text)
{
    static const bool installed = [] {
        QAccessible::installFactory(TrackBarInterface);
        return true;
    }();
    Q_UNUSED(installed);
    const bool first = !m_valueText;
    m_valueText = std::move(text);
    // Screen readers over AT-SPI hear only a number as a slider's value; the
    // value text goes to its description as well, following every move.
    setAccessibleDescription(valueText());
    if (first)
        connect(this, &QSlider::valueChanged, this, [this] { setAccessibleDescription(valueText()); });
}

QString TrackBar::valueText() const { return m_valueText ? m_valueText(value()) : QString::number(value()); }

void TrackBar::setPosition(int p)
{
    p = std::clamp(p, minimum(), maximum());
    if (p != value())
        SetFromCode(m_fromCode, [&] { setValue(p); }, m_onChange);
}

ClickLabel::ClickLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    Describe(this, caption);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second press of a double click is no click of its own.
    QLabel::mouseDoubleClickEvent(e);
    m_afterDoubleClick = true;
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    const bool second = std::exchange(m_afterDoubleClick, false);
    if (!second && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
        RunHandler(m_onClick);
}

