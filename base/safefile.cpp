#include "base/safefile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

namespace {

// The name a regular file is finally written under: symlinks followed to
// their last target, which need not exist yet. A symlink is never replaced.
bool FinalTarget(const QByteArray &path, QByteArray &out)
{
    QByteArray name = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(name.constData(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            out = name;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = name;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link)
            return false;
        QByteArray next(link, n);
        if (!next.startsWith('/'))
            next.prepend(name.left(name.lastIndexOf('/') + 1));
        name = next;
    }
    return false; // a loop
}

// The permissions a new file gets: everything the process's umask allows.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

FileWriter::~FileWriter() { discard(); }

void FileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

bool FileWriter::open(const QString &path, Others others)
{
    discard();
    m_direct = false;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return false;
    struct stat st;
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return false;
    if (exists && !S_ISREG(st.st_mode)) {
        if (others == Others::Refuse || S_ISDIR(st.st_mode))
            return false;
        m_fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        m_direct = m_fd >= 0;
        return m_direct;
    }
    if (!FinalTarget(name, m_target))
        return false;
    const qsizetype slash = m_target.lastIndexOf('/');
    QByteArray temporary = m_target.left(slash + 1) + '.' + m_target.mid(slash + 1) + ".XXXXXX";
    m_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_temporary = temporary;
    // The replacement is the same file to everyone else: owner first (a
    // change of owner clears the set-id bits), then the permissions.
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        && ::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
        discard();
        return false;
    }
    if (::fchmod(m_fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0) {
        discard();
        return false;
    }
    return true;
}

bool FileWriter::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool FileWriter::commit()
{
    if (m_fd < 0)
        return false;
    if (m_direct) {
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return closed;
    }
    // A file system that allocates late reports a full disk only here.
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed) {
        discard();
        return false;
    }
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        discard();
        return false;
    }
    m_temporary.clear();
    return true;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    FileWriter file;
    return file.open(path, FileWriter::Others::Refuse) && file.write(bytes.constData(), bytes.size())
           && file.commit();
}
