#pragma once
// Reading and writing the program's small files without hanging on odd files
// and without ever leaving a half-written file behind.

#include <QByteArray>
#include <QString>

// Reads at most `maxBytes` from the start of a regular file. Anything else
// (missing, unreadable, a FIFO, a device, a folder) gives false at once.
bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &out);

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path` only when every byte has reached the disk. On any failure (full
// disk, no permission, a folder in the way) returns false; an earlier file
// of that name is then left as it was.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes);
