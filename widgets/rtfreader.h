#pragma once
// A small RTF reader for the program's own rich texts: font and colour tables,
// style sheet (skipped), \b \fs \cf \f \qc \ql \par \pard \plain and \'hh
// escapes in Windows-1252. It fills a QTextDocument.

#include <QByteArray>

class QTextDocument;

// Replaces the whole content of doc. Returns false for text that is not RTF
// (it then loads nothing).
bool LoadRtf(const QByteArray &rtf, QTextDocument *doc);
