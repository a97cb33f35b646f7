#include "platform/guard.h"

#include "platform/errors.h"
#include "platform/pump.h"

#include <QApplication>
#include <QMessageBox>
#include <new>

namespace {

// A message box belongs to the window the user acted in and carries its
// title, so that a screen reader says where the message comes from.
QString TitleFor(const QWidget *window)
{
    return window && !window->windowTitle().isEmpty() ? window->windowTitle() : QStringLiteral("Tongenerator");
}

class BoxSink : public MessageSink {
public:
    void error(const QString &text) override
    {
        QWidget *window = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Critical, TitleFor(window), text, QMessageBox::Ok, window);
        box.exec();
    }
    void information(const QString &text) override
    {
        // The program's messages break lines with a carriage return.
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QWidget *window = QApplication::activeWindow();
        QMessageBox box(QMessageBox::NoIcon, TitleFor(window), shown, QMessageBox::Ok, window);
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
