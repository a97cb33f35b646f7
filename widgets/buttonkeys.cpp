/*
 * Filters key presses for the whole application and turns Enter on a focused, enabled, visible
 * push button into a click.
 */
#include "widgets/buttonkeys.h"

#include "widgets/appfilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class EnterClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *target, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(e);
        // Keypad Enter carries the keypad modifier, so that one is masked out; ignoring
        // auto-repeat makes a held key click once.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QPushButton *>(target);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        // The key press ends here and reaches no other handler.
        return true;
    }
};

} // namespace

void ClickPushButtonsOnEnter() { InstallApplicationFilterOnce<EnterClicks>(); }
