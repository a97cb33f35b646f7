/*
 * Ties the program to desktop services: links go to the installed opener or else to Qt's, while a
 * translator and an accessibility factory are registered with Qt, which then consults them by
 * itself.
 */
#include "platform/desktop.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

namespace {
void (*g_opener)(const QUrl &) = nullptr;
}

void SetBrowserOpener(void (*opener)(const QUrl &)) { g_opener = opener; }

void OpenInBrowser(const QUrl &url)
{
    if (g_opener) {
        g_opener(url);
        return;
    }
    QDesktopServices::openUrl(url); // the result is not looked at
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
    // windowType() must match exactly, so a top-level Qt::Dialog or Qt::Popup gets null here, as
    // does a child widget.
    if (!w || !w->isWindow() || w->windowType() != Qt::Window)
        return nullptr;
    // Only plain widget windows: dialogs and main windows have their own.
    const QString base = QString::fromLatin1(w->metaObject()->superClass()->className());
    // A direct subclass of QWidget matches through its base name; null lets Qt go on looking for
    // another interface.
    if (className == QLatin1String("QWidget") || base == QLatin1String("QWidget"))
        return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
}

} // namespace

void ExposeWindowsAsFrames() { QAccessible::installFactory(WindowAsFrame); }
