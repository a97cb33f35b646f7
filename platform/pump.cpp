#include "platform/pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

void ProcessMessages()
{
    // With the glib dispatcher, input that was held back while waiting is not
    // seen by the next processEvents() unless the dispatcher is woken first.
    if (auto *d = QAbstractEventDispatcher::instance())
        d->wakeUp();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessPaintOnly()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents
                                    | QEventLoop::ExcludeSocketNotifiers);
}
