#include "platform/controls.h"

#include "platform/guard.h"

#include <QHeaderView>
#include <QKeyEvent>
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
    if (on == isChecked())
        return;
    m_fromCode = true;
    setChecked(on);
    m_fromCode = false;
    if (m_onClick)
        m_onClick();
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
    if (isChecked())
        return;
    m_fromCode = true;
    setChecked(true);
    m_fromCode = false;
    if (m_onClick)
        m_onClick();
}

TrackBar::TrackBar(int min, int max, int position, int tickInterval, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    m_fromCode = true;
    setRange(min, max);
    setValue(position);
    m_fromCode = false;
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(tickInterval);
    setPageStep(std::max(1, (max - min) / 20));
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!m_fromCode && m_onChange)
            RunHandler(m_onChange);
    });
}

void TrackBar::setPosition(int p)
{
    p = std::clamp(p, minimum(), maximum());
    if (p == value())
        return;
    m_fromCode = true;
    setValue(p);
    m_fromCode = false;
    if (m_onChange)
        m_onChange();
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
    // not the palette, so the colour goes there too.
    m_background = c;
    setStyleSheet(QStringLiteral("QTableView { background-color: %1; } QTableView::item { padding: 0px 1px; }")
                      .arg(c.name()));
}

void StringGrid::keyPressEvent(QKeyEvent *e)
{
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
