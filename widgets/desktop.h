#pragma once
// The desktop's side of the program: the services it installs at start-up
// (modal message boxes, the default browser), Qt's German texts, and how the
// windows appear to assistive technology.

// Installs the desktop's services: the real message pump,
// modal boxes for messages, the default handler for web addresses (a failure
// there stays silent), the program's folders by their rule.
void InstallDesktopServices();

// Qt's own texts (edit menus, standard buttons) in German, from the system's
// Qt translations; false when they are not installed.
bool LoadGermanQtTexts();

// Our top-level windows are frames to assistive technology (a plain widget
// window would be a filler).
void ExposeWindowsAsFrames();
