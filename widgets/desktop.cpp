#include "widgets/desktop.h"

#include "base/numbertext.h"
#include "widgets/pump.h"
#include "widgets/qtext.h"
#include "base/services.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>

namespace {

// A message box belongs to the window the user acted in and carries its
// title, so that a screen reader says where the message comes from.
QString TitleFor(const QWidget *window)
{
    return window && !window->windowTitle().isEmpty() ? window->windowTitle() : QStringLiteral("Tongenerator");
}

class BoxSink : public MessageSink {
public:
    void error(const std::string &text) override
    {
        QWidget *window = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Critical, TitleFor(window), Q(text), QMessageBox::Ok, window);
        box.exec();
    }
    void information(const std::string &text) override
    {
        // The program's messages break lines with a carriage return.
        QString shown = Q(text);
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QWidget *window = QApplication::activeWindow();
        QMessageBox box(QMessageBox::NoIcon, TitleFor(window), shown, QMessageBox::Ok, window);
        box.exec();
    }
};

} // namespace

void InstallDesktopServices()
{
    static BoxSink boxes;
    Services s;
    s.pump = ProcessMessages;
    s.messages = &boxes;
    s.openUrl = [](const std::string &url) { QDesktopServices::openUrl(QUrl(Q(url))); }; // the result is not looked at
    InstallServices(s);
    SetDecimalSeparator(S(QLocale().decimalPoint().left(1)));
}

bool LoadGermanQtTexts()
{
    static QTranslator translator; // lives as long as the program
    const bool loaded = translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    return loaded;
}

namespace {

QAccessibleInterface *WindowAsFrame(const QString &className, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w || !w->isWindow() || w->windowType() != Qt::Window)
        return nullptr;
    // Only plain widget windows: dialogs and main windows have their own.
    const QString base = QString::fromLatin1(w->metaObject()->superClass()->className());
    if (className == QLatin1String("QWidget") || base == QLatin1String("QWidget"))
        return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
}

} // namespace

void ExposeWindowsAsFrames() { QAccessible::installFactory(WindowAsFrame); }
