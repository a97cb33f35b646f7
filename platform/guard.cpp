#include "platform/guard.h"

#include "platform/errors.h"
#include "platform/pump.h"

#include <QApplication>
#include <QMessageBox>
#include <new>

namespace {

class BoxSink : public MessageSink {
public:
    void error(const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
    void information(const QString &text) override
    {
        // The program's messages break lines with a carriage return.
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), shown,
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
};

BoxSink g_boxSink;
MessageSink *g_sink = &g_boxSink;

} // namespace

MessageSink &Messages() { return *g_sink; }

MessageSink *SetMessageSink(MessageSink *sink)
{
    MessageSink *old = g_sink;
    g_sink = sink ? sink : &g_boxSink;
    return old;
}

void ShowMessage(const QString &text) { Messages().information(text); }

bool Guarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const AppError &e) {
        Messages().error(e.message());
    } catch (const std::bad_alloc &) {
        Messages().error(OutOfMemoryError().message());
    } catch (const std::exception &e) {
        Messages().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void RunHandler(const std::function<void()> &fn)
{
    if (InPaintOnlyPass()) {
        // Posted again on every pass until a real pump runs it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [fn] { RunHandler(fn); }, Qt::QueuedConnection);
        return;
    }
    Guarded(fn);
}
