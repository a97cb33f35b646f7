// The program's files: reading only regular files, writing whole files or
// none and never replacing what is not a regular file, and where the files go.

#include "kit/failingcall.h"
#include "kit/fixtures.h"
#include "base/programfolder.h"
#include "base/safefile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened gives a marker text, so that it is not mistaken for an empty one.
QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Prepares a file with plain Qt means, so that the state before a test does not depend on the
// functions under test.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Looks at the node itself and does not follow a symlink. If the call fails, the zeroed structure
// is returned, whose mode matches no kind of file.
struct stat Lstat(const QString &path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Makes a file system node that is not a regular file: a FIFO, a character
// device like /dev/null (only root may), a folder, or a symlink to /dev/zero.
// Returns false where this user cannot make it.
bool MakeNode(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo")
        return ::mkfifo(name.constData(), 0644) == 0;
    if (kind == "device")
        return ::geteuid() == 0 && ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == "folder")
        return QDir().mkpath(path);
    // Every kind not named above ends here, among them "symlink to /dev/zero".
    return QFile::link("/dev/zero", path);
}


} // namespace

// The tests share one temporary folder and keep apart by file name. Those that list a folder to
// find leftovers make a folder of their own, where no other test's files can appear.
class TestFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void readsRegularFilesOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("regular file") << "file" << true;
        // An ordinary blocking open for reading would wait here for a writer that never comes, so
        // a wrong implementation hangs instead of failing.
        QTest::newRow("FIFO without a writer") << "fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("device") << "device" << false;
    }
    // Prepares a node of the row's kind and tries to read it; "missing" falls through the branches
    // and stays absent.
    void readsRegularFilesOnly()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QString path = dir.filePath(kind);
        if (kind == "file")
            Write(path, "1000\r\n");
        else if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "device")
            path = "/dev/zero";
        std::string bytes;
        // The limit of 100 bytes lies well above the 6 bytes written, so it plays no part here;
        // for /dev/zero, which never ends, the answer must be a refusal and not 100 zero bytes.
        QCOMPARE(ReadRegularFile(S(path), 100, bytes), read);
        if (read)
            QCOMPARE(bytes, std::string("1000\r\n"));
    }

    // A file longer than the limit is no error: the call succeeds and gives the first 1000 of the
    // 5000 bytes.
    void readsNoMoreThanItsLimit()
    {
        const QString path = dir.filePath("large");
        Write(path, QByteArray(5000, 'x'));
        std::string bytes;
        QVERIFY(ReadRegularFile(S(path), 1000, bytes));
        QCOMPARE(bytes.size(), size_t(1000));
    }

    void writesWholeFiles()
    {
        const QString path = dir.filePath("whole");
        QVERIFY(WriteFileAtomically(S(path), "old"));
        // The second write meets an existing file, so this covers replacing as well as creating.
        QVERIFY(WriteFileAtomically(S(path), "new and longer"));
        QCOMPARE(Contents(path), QByteArray("new and longer"));
    }

    // A new file gets what the umask allows, as any program's new file.
    void newFilesFollowTheUmask_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        // The numbers are octal: a new file asks for 0666, and the umask 022 takes the write bits
        // of group and others away, leaving 0644.
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("002") << 002 << 0664;
    }
    void newFilesFollowTheUmask()
    {
        QFETCH(int, umask);
        QFETCH(int, mode);
        // The umask as three octal digits makes a name of its own for each row, such as new-022.
        // The file must not exist yet, because replacing one is a different case with its own rule
        // for permissions.
        const QString path = dir.filePath(QStringLiteral("new-%1").arg(umask, 3, 8, QLatin1Char('0')));
        // The umask belongs to the whole process, so it is put back before the first check, which
        // would leave the function if it failed.
        const mode_t before = ::umask(mode_t(umask));
        const bool written = WriteFileAtomically(S(path), "new");
        ::umask(before);
        QVERIFY(written);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the bits for the kind of file and keeps the permissions.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    void fullDiskLeavesTheEarlierFile()
    {
        QTemporaryDir own;
        const QString path = own.filePath("quenlo.ini");
        Write(path, "2000\r\n441\r\n");
        bool written = true;
        {
            // The limit holds only inside this block, so the checks after it run under normal
            // conditions.
            const FileSizeLimit nearlyFull(4);
            written = WriteFileAtomically(S(path), "1000\r\n440\r\nHalbtöne\r\n50\r\n440\r\n");
        }
        QVERIFY(!written);
        QCOMPARE(Contents(path), QByteArray("2000\r\n441\r\n"));
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quenlo.ini"}); // no leftovers
    }

    // A symlink stays a symlink: its final target is replaced, with that
    // file's permissions (and, where this user may set it, its owner).
    void writesTheTargetOfASymlink()
    {
        QTemporaryDir own;
        // Two links in a row: chain points to quenlo.ini by its full path, and that points to
        // real.ini by a relative one. Both ways of naming a target must be resolved.
        const QString real = own.filePath("real.ini"), link = own.filePath("quenlo.ini"), chain = own.filePath("chain");
        Write(real, "old");
        // 0640 differs from the 0644 a new file gets under the common umask 022, so permissions
        // that were not carried over would show.
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0640), 0);
        const bool asRoot = ::geteuid() == 0;
        // Only root may give a file to another owner, so the ownership is tested just then.
        if (asRoot)
            QCOMPARE(::chown(QFile::encodeName(real).constData(), 4321, 4322), 0);
        QVERIFY(QFile::link("real.ini", link));
        QVERIFY(QFile::link(link, chain));
        QVERIFY(WriteFileAtomically(S(chain), "new"));
        QCOMPARE(Contents(real), QByteArray("new"));
        QVERIFY(S_ISLNK(Lstat(link).st_mode) && S_ISLNK(Lstat(chain).st_mode));
        const struct stat st = Lstat(real);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        if (asRoot)
            QVERIFY(st.st_uid == 4321 && st.st_gid == 4322);
        // The file and its two links make three; a fourth entry would be a temporary file left
        // behind.
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
        // A symlink to nothing yet: the file appears where it points.
        QVERIFY(QFile::link("later.wav", own.filePath("dangling")));
        QVERIFY(WriteFileAtomically(S(own.filePath("dangling")), "RIFF"));
        QCOMPARE(Contents(own.filePath("later.wav")), QByteArray("RIFF"));
    }

    void neverReplacesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fifo", "device", "folder", "symlink to /dev/zero"})
            QTest::newRow(kind) << kind;
    }
    void neverReplacesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir own;
        const QString path = own.filePath("quenlo.ini");
        if (!MakeNode(kind, path))
            QSKIP("only root can make a device node");
        // Inode and mode identify the node: one that was removed and made anew, or replaced by a
        // regular file, would differ from this record.
        const struct stat before = Lstat(path);
        QVERIFY(!WriteFileAtomically(S(path), "1000\r\n"));
        const struct stat after = Lstat(path);
        QVERIFY(after.st_ino == before.st_ino && after.st_mode == before.st_mode);
        struct stat zero{};
        // The link's target must survive too. This matters when the tests run as root, who could
        // replace /dev/zero.
        QCOMPARE(::stat("/dev/zero", &zero), 0);
        QVERIFY(S_ISCHR(zero.st_mode));
        QCOMPARE(QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"quenlo.ini"});
    }

    // Where a command-line tool writes into a device, a FIFO or a pipe, the
    // bytes go in and the node stays.
    void writesIntoDevicesFifosAndPipes_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fifo", "device", "pipe", "symlink to /dev/zero"})
            QTest::newRow(kind) << kind;
    }
    // Uses FileWriter with WriteInto, which accepts the same kinds of node that
    // WriteFileAtomically refuses above, and adds an unnamed pipe.
    void writesIntoDevicesFifosAndPipes()
    {
        QFETCH(QString, kind);
        QTemporaryDir own;
        QString path = own.filePath("out.wav");
        int fds[2] = {-1, -1};
        if (kind == "pipe") {
            QCOMPARE(::pipe(fds), 0);
            // The pipe has no name in a folder, so it is reached through its write descriptor
            // under /dev/fd.
            path = QStringLiteral("/dev/fd/%1").arg(fds[1]);
        } else if (!MakeNode(kind, path)) {
            QSKIP("only root can make a device node");
        }
        const struct stat before = Lstat(path);
        QByteArray received;
        std::thread reader;
        if (kind == "fifo") {
            // Opening a FIFO for writing waits until somebody opens it for reading, so the reader
            // needs a thread of its own. It fills received by reference, which may be looked at
            // only after the join.
            reader = std::thread([&] {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                received = ReadToEnd(fd);
                ::close(fd);
            });
        }
        {
            // The writer lives in a block of its own, so that it is gone before the join: the
            // reader finds the FIFO's end only when no writer holds it open.
            FileWriter file;
            QVERIFY(file.open(S(path), FileWriter::Others::WriteInto));
            QVERIFY(file.direct());
            QVERIFY(file.write("RIFF", 4));
            QVERIFY(file.commit());
        }
        if (reader.joinable())
            reader.join();
        // The test's own write end has to be closed first, or reading to the end would wait
        // forever. The four bytes fit into the pipe's buffer, so no thread is needed.
        if (kind == "pipe") {
            ::close(fds[1]);
            received = ReadToEnd(fds[0]);
            ::close(fds[0]);
        }
        // Devices swallow what they are given, so the bytes can be compared only for these two.
        if (kind == "fifo" || kind == "pipe")
            QCOMPARE(received, QByteArray("RIFF"));
        // The pipe's entry under /dev/fd disappears with its descriptor, so there is nothing left
        // to compare.
        if (kind != "pipe") {
            const struct stat after = Lstat(path);
            QVERIFY(after.st_ino == before.st_ino && after.st_mode == before.st_mode);
        }
    }

    // A disk that reports its fullness only when synced, and a final rename
    // that fails: the earlier file stays, nothing is left beside it.
    void lateFailuresLeaveTheEarlierFile_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("error");
        QTest::newRow("fsync: disk full") << int(FailingCall::Fsync) << ENOSPC;
        QTest::newRow("fsync: I/O error") << int(FailingCall::Fsync) << EIO;
        QTest::newRow("rename: no permission") << int(FailingCall::Rename) << EACCES;
    }
    void lateFailuresLeaveTheEarlierFile()
    {
        QFETCH(int, call);
        QFETCH(int, error);
        QTemporaryDir own;
        const QString path = own.filePath("test.wav");
        Write(path, "earlier");
        bool written = true;
        {
            // The chosen call fails only while this object lives; the checks below run after it is
            // gone. The enum came through the test table as an int and is cast back here.
            const FailingCall failing(FailingCall::Call(call), error);
            written = WriteFileAtomically(S(path), "later");
        }
        QVERIFY(!written);
        QCOMPARE(Contents(path), QByteArray("earlier"));
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"test.wav"});
    }

    void failedWriteIntoAFolderThatIsNoFolder()
    {
        const UnwritableFolder unwritable;
        // The failure must arrive as false; an exception would fail the test as well.
        QVERIFY(!WriteFileAtomically(S(unwritable.path() + "/test.wav"), "RIFF"));
    }

    void writingGoesToTheProgramFolderWhenItCan()
    {
        QTemporaryDir program, data;
        QCOMPARE(Q(ChooseProgramFolder(S(program.path()), S(data.path()))), program.path() + "/");
        const UnwritableFolder unwritable;
        // The folder "sub" does not exist beforehand: falling back to the data folder includes
        // creating it. The result ends with a slash in either case.
        QCOMPARE(Q(ChooseProgramFolder(S(unwritable.path()), S(data.filePath("sub")))), data.filePath("sub") + "/");
        QVERIFY(QFileInfo(data.filePath("sub")).isDir());
    }

    void installedProgramIsRecognised()
    {
        QTemporaryDir prefix;
        QVERIFY(QDir().mkpath(prefix.filePath("bin")));
        // A folder named bin is not enough; the program counts as installed only once
        // share/quenlo/html stands beside it.
        QVERIFY(!IsInstalledLayout(S(prefix.filePath("bin"))));
        QVERIFY(QDir().mkpath(prefix.filePath("share/quenlo/html")));
        QVERIFY(IsInstalledLayout(S(prefix.filePath("bin"))));
    }

    // Collects all the answers first, then restores the environment and only then compares,
    // because a failed check leaves the function at once and would pass a changed HOME on to later
    // tests.
    void withoutAHomeNothingIsWrittenElsewhere()
    {
        const QByteArray home = qgetenv("HOME"), xdg = qgetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
        qunsetenv("XDG_DATA_HOME");
        const QString none = Q(PerUserDataFolder());
        qputenv("HOME", "/");
        const QString root = Q(PerUserDataFolder());
        // The detour "/./" and the closing slash must be gone from the answer, which is compared
        // with the plain path below.
        qputenv("HOME", dir.path().toUtf8() + "/./user/");
        const QString homeFolder = Q(PerUserDataFolder());
        // With the root as home there is no folder to fall back on, so the relative XDG_DATA_HOME
        // alone decides the next answer, which must be empty.
        qputenv("HOME", "/");
        qputenv("XDG_DATA_HOME", "relative/data");
        const QString relative = Q(PerUserDataFolder()); // a relative one is not one
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        const QString xdgFolder = Q(PerUserDataFolder());
        qputenv("HOME", home);
        // A null value means the variable was not set, which differs from being set but empty, so
        // it is removed again rather than emptied.
        if (xdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdg);
        QCOMPARE(none, QString());
        QCOMPARE(root, QString());
        QCOMPARE(relative, QString());
        QCOMPARE(homeFolder, dir.path() + "/user/.local/share/quenlo");
        QVERIFY(xdgFolder.startsWith(dir.path()));

        const UnwritableFolder unwritable;
        // Without a data folder the choice stays with the program's folder, even though it cannot
        // be written.
        QCOMPARE(Q(ChooseProgramFolder(S(unwritable.path()), S(none))), unwritable.path() + "/");
    }
};

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
