#include "platform/safefile.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &out)
{
    // Opening a FIFO for reading blocks until a writer appears; O_NONBLOCK
    // makes the open return, and fstat then tells what it is.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    out = file.read(maxBytes);
    return file.error() == QFileDevice::NoError;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that a failing write is seen here: QSaveFile does not
    // notice a write that fails while its buffer is flushed at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false; // the destructor removes the temporary file
        done += n;
    }
    // A file system that allocates late reports a full disk only here;
    // commit() would sync too but not look at the result.
    if (::fsync(file.handle()) != 0)
        return false;
    return file.commit();
}
