/*
 * Turns exceptions from handlers into error messages, and puts a handler off by posting it while a
 * paint-only pass runs.
 */
#include "widgets/guard.h"

#include "base/errors.h"
#include "widgets/pump.h"

#include <QCoreApplication>
#include <new>

bool Guarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const AppError &e) {
        Messages().error(e.message());
    } catch (const std::bad_alloc &) {
        // Must stand before std::exception, its base class, which would otherwise take it.
        Messages().error(OutOfMemoryError().message());
    } catch (const std::exception &e) {
        Messages().error(e.what());
    }
    return false;
}

void RunHandler(const std::function<void()> &fn)
{
    // The posted call holds its own copy of fn, since the caller's may be gone when it runs.
    if (InPaintOnlyPass()) {
        // Posted again on every pass until a real pump runs it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [fn] { RunHandler(fn); }, Qt::QueuedConnection);
        return;
    }
    Guarded(fn);
}
