#pragma once
// Hands a web address or a local page to the desktop's default handler.
// A failure (no browser, no association) stays silent.

#include <QUrl>

void OpenInBrowser(const QUrl &url);

// Replaces the opener, for tests; pass nullptr to restore the desktop's.
void SetBrowserOpener(void (*opener)(const QUrl &));
