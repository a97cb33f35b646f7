#include "platform/desktop.h"

#include <QDesktopServices>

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
