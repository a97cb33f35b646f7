#include "platform/pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace {
int g_paintOnlyDepth = 0;
}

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
    // Accessibility requests arrive over D-Bus (socket notifiers); posted
    // events still run, and the handlers they would start defer themselves.
    ++g_paintOnlyDepth;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers
                                    | QEventLoop::X11ExcludeTimers);
    --g_paintOnlyDepth;
}

bool InPaintOnlyPass() { return g_paintOnlyDepth > 0; }
