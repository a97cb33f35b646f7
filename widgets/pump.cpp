#include "widgets/pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>

namespace {
int g_paintOnlyDepth = 0;
int g_pumpDepth = 0;
// Pumps running at each depth of play loops.
int g_pumpsInLoop[kMaxPlayNesting + 1] = {};
} // namespace

void ProcessMessages()
{
    // A handler that pumps, run by a pump, nests with the input it handles:
    // queued clicks would nest one pump each. Within one play loop a pump
    // inside kMaxPumpsPerLoop others only repaints, and the input waits for
    // the pumps above it; a play loop's own pumps start afresh, so that it
    // always hears the click that ends it.
    int &here = g_pumpsInLoop[std::min(PlayLoopDepth(), kMaxPlayNesting)];
    if (here >= kMaxPumpsPerLoop) {
        ProcessPaintOnly();
        return;
    }
    ++here;
    ++g_pumpDepth;
    struct Leave {
        int &here;
        ~Leave()
        {
            --here;
            --g_pumpDepth;
        }
    } leave{here};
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

int PumpDepth() { return g_pumpDepth; }
