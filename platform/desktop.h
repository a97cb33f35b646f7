#pragma once
// Hands a web address or a local page to the desktop's default handler.
// A failure (no browser, no association) stays silent.

#include <QUrl>

void OpenInBrowser(const QUrl &url);

// Replaces the opener, for tests; pass nullptr to restore the desktop's.
void SetBrowserOpener(void (*opener)(const QUrl &));

// Qt's own texts (edit menus, standard buttons) in German, from the system's
// Qt translations; false when they are not installed.
bool LoadGermanQtTexts();

// Our top-level windows are frames to assistive technology (a plain widget
// window would be a filler).
void ExposeWindowsAsFrames();
