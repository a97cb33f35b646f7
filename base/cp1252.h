#pragma once
// The Windows-1252 code page of the settings file and the rich texts.

#include <QByteArray>
#include <QString>

QChar FromCp1252(unsigned char b);
QString FromCp1252(const QByteArray &bytes);
// Characters the code page lacks become '?'.
QByteArray ToCp1252(const QString &text);
