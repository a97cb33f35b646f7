#pragma once
// The start window's texts and the web addresses of its link buttons.

#include <QByteArray>
#include <QUrl>

// RTF source of the about text and of the hint text on hearing tests
// (Windows-1252, German), loaded into the rich-text box.
extern const char *const kAboutRtf;
extern const char *const kHintRtf;

// The four pages of the link buttons, kept in one place.
QUrl HomepageSpecialUrl(); // "Homepage speziell": how to test one's hearing
QUrl HomepageUrl();        // "Homepage": what the program does
QUrl ContactUrl();         // "Email": the contact form
QUrl DownloadUrl();        // "Downmload bei Heise": the download portal
