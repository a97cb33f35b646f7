#include "base/safefile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadRegularFile(const std::string &path, int64_t maxBytes, std::string &out)
{
    // Opening a FIFO for reading blocks until a writer appears; O_NONBLOCK
    // makes the open return, and fstat then tells what it is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.clear();
    char buffer[65536];
    while (int64_t(out.size()) < maxBytes) {
        const ssize_t n = ::read(fd, buffer, size_t(std::min<int64_t>(maxBytes - int64_t(out.size()), sizeof buffer)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

namespace {

// The name a regular file is finally written under: symlinks followed to
// their last target, which need not exist yet. A symlink is never replaced.
bool FinalTarget(const std::string &path, std::string &out)
{
    std::string name = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0) {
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
        const ssize_t n = ::readlink(name.c_str(), link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link)
            return false;
        std::string next(link, size_t(n));
        if (next[0] != '/')
            next.insert(0, name.substr(0, name.rfind('/') + 1));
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

// The temporary files being written, for a signal handler to remove: names
// copied into fixed slots, each marked taken once its name is in place.
constexpr int kSlots = 8;
char g_temporaryNames[kSlots][PATH_MAX];
std::atomic<bool> g_taken[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

int RememberTemporary(const std::string &name)
{
    if (name.size() >= size_t(PATH_MAX))
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_taken[i].load())
            continue;
        std::memcpy(g_temporaryNames[i], name.c_str(), name.size() + 1);
        g_taken[i].store(true);
        return i;
    }
    return -1; // more writers at once than slots: not removed on a signal
}

void OnInterrupt(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_taken[i].load())
            ::unlink(g_temporaryNames[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The canonical name of the place a file is written to: its folder resolved,
// symlinks to the file followed; empty when there is no such folder.
std::string Place(const std::string &name)
{
    std::string target;
    if (!FinalTarget(name, target))
        return std::string();
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved))
        return std::string();
    return std::string(resolved) + '/' + target.substr(slash == std::string::npos ? 0 : slash + 1);
}

} // namespace

void RemoveTemporaryFilesOnInterrupt()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnInterrupt);
}

bool SameFile(const std::string &a, const std::string &b)
{
    struct stat x, y;
    if (::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0)
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    const std::string p = Place(a);
    return !p.empty() && p == Place(b);
}

bool IsStream(const std::string &name, int fd)
{
    if (name == "-")
        return true;
    struct stat x, y;
    return ::stat(name.c_str(), &x) == 0 && ::fstat(fd, &y) == 0 && x.st_dev == y.st_dev
           && x.st_ino == y.st_ino;
}

FileWriter::~FileWriter() { discard(); }

bool FileWriter::fail(Problem problem, int error)
{
    m_problem = problem;
    m_errno = error;
    discard();
    return false;
}

void FileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    if (m_slot >= 0)
        g_taken[m_slot].store(false);
    m_slot = -1;
    m_temporary.clear();
}

bool FileWriter::open(const std::string &path, Others others)
{
    discard();
    m_direct = false;
    m_problem = Problem::None;
    m_errno = 0;
    const std::string &name = path;
    if (name.empty())
        return fail(Problem::System, ENOENT);
    struct stat st;
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fail(Problem::System, errno);
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return fail(Problem::System, EISDIR);
        if (others == Others::Refuse)
            return fail(Problem::NotRegular);
        m_fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0)
            return fail(Problem::System, errno);
        m_direct = true;
        return true;
    }
    // The replacement would be ours: another user's file stays theirs.
    if (exists && st.st_uid != ::geteuid() && ::geteuid() != 0)
        return fail(Problem::OtherOwner);
    if (!FinalTarget(name, m_target))
        return fail(Problem::System, errno ? errno : ELOOP);
    const size_t slash = m_target.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary = m_target.substr(0, start) + '.' + m_target.substr(start) + ".XXXXXX";
    m_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        return fail(Problem::System, errno);
    m_temporary = temporary;
    m_slot = RememberTemporary(m_temporary);
    // The replacement is the same file to everyone else: owner first (a
    // change of owner clears the set-id bits), then the permissions.
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        && ::fchown(m_fd, st.st_uid, st.st_gid) != 0)
        return fail(errno == EPERM ? Problem::OtherOwner : Problem::System, errno);
    if (::fchmod(m_fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0)
        return fail(Problem::System, errno);
    return true;
}

bool FileWriter::write(const char *data, int64_t size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(Problem::System, n < 0 ? errno : ENOSPC);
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
        const int error = errno;
        m_fd = -1;
        return closed || fail(Problem::System, error);
    }
    return settle(false);
}

bool FileWriter::commitNew() { return m_fd >= 0 && !m_direct && settle(true); }

bool FileWriter::settle(bool onlyNew)
{
    // A file system that allocates late reports a full disk only here.
    if (::fsync(m_fd) != 0)
        return fail(Problem::System, errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(Problem::System, errno);
    // link() takes the name only where it is free: nothing is replaced.
    if (onlyNew ? ::link(m_temporary.c_str(), m_target.c_str()) != 0
                : ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail(Problem::System, errno);
    if (onlyNew)
        ::unlink(m_temporary.c_str());
    if (m_slot >= 0)
        g_taken[m_slot].store(false);
    m_slot = -1;
    m_temporary.clear();
    return true;
}

bool WriteNewFile(const std::string &path, std::string_view bytes, int *error)
{
    FileWriter file;
    const bool written = file.open(path, FileWriter::Others::Refuse) && file.write(bytes.data(), int64_t(bytes.size()))
                         && file.commitNew();
    if (error)
        *error = written ? 0 : file.problem() == FileWriter::Problem::System ? file.systemError() : EPERM;
    return written;
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes)
{
    FileWriter file;
    return file.open(path, FileWriter::Others::Refuse) && file.write(bytes.data(), int64_t(bytes.size()))
           && file.commit();
}
