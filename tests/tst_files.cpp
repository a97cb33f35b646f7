// The program's files: reading only regular files, writing whole files or
// none, the settings file's lines, and where the files go.

#include "kit/fixtures.h"
#include "pitchgrid/settingsfile.h"
#include "platform/programfolder.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// An unopenable file gives "<missing>", so a comparison can tell it from a file that exists but is
// empty.
QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed check in here returns from this helper alone; the test that called it runs on, though
// it is already marked as failed.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// The tests share one temporary folder and keep apart by using different names in it; a test that
// lists or fills a whole folder makes its own.
class TestFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void readsRegularFilesOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("FIFO without a writer") << "fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("device") << "device" << false;
    }
    void readsRegularFilesOnly()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        // The kind is both the switch and the file name. The "missing" row matches no branch, so
        // nothing is created at its path.
        QString path = dir.filePath(kind);
        if (kind == "file")
            Write(path, "1000\r\n");
        else if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "device")
            path = "/dev/zero";
        QByteArray bytes;
        // A plain blocking open of a FIFO waits for a writer, and /dev/zero never reaches an end,
        // so those rows must be refused before any ordinary read.
        QCOMPARE(ReadRegularFile(path, 100, bytes), read);
        if (read)
            QCOMPARE(bytes, QByteArray("1000\r\n"));
    }

    void readsNoMoreThanItsLimit()
    {
        const QString path = dir.filePath("large");
        Write(path, QByteArray(5000, 'x'));
        QByteArray bytes;
        // Too long a file is no failure: of the 5000 bytes the first 1000 arrive and the call
        // still returns true.
        QVERIFY(ReadRegularFile(path, 1000, bytes));
        QCOMPARE(bytes.size(), 1000);
    }

    void writesWholeFiles()
    {
        const QString path = dir.filePath("whole");
        QVERIFY(WriteFileAtomically(path, "old"));
        QVERIFY(WriteFileAtomically(path, "new and longer"));
        QCOMPARE(Contents(path), QByteArray("new and longer"));
    }

    void fullDiskLeavesTheEarlierFile()
    {
        // A folder of its own, so that the listing at the end holds nothing from other tests.
        QTemporaryDir own;
        const QString path = own.filePath("quenlo.ini");
        Write(path, "2000\r\n441\r\n");
        // Starts as true so that the check needs a real false from the call; the block below ends
        // the limit's scope before the file is read back.
        bool written = true;
        {
            const FileSizeLimit nearlyFull(4);
            written = WriteFileAtomically(path, "1000\r\n440\r\nHalbtöne\r\n50\r\n440\r\n");
        }
        QVERIFY(!written);
        QCOMPARE(Contents(path), QByteArray("2000\r\n441\r\n"));
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quenlo.ini"}); // no leftovers
    }

    void failedWriteIntoAFolderThatIsNoFolder()
    {
        const UnwritableFolder unwritable;
        QVERIFY(!WriteFileAtomically(unwritable.path() + "/test.wav", "RIFF"));
    }

    void settingsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // Byte F6 is ö in Windows-1252. The empty middle line is kept, while the break at the end
        // opens no further line.
        QTest::newRow("CR LF") << QByteArray("1000\r\n\r\nHalbt\xf6ne\r\n") << QStringList{"1000", "", "Halbtöne"};
        QTest::newRow("LF") << QByteArray("1\n2\n") << QStringList{"1", "2"};
        QTest::newRow("bare CR") << QByteArray("1\r2\r3") << QStringList{"1", "2", "3"};
        // CR LF counts as one break, but a CR after an LF is a break of its own and leaves an
        // empty line between 1 and 2.
        QTest::newRow("LF CR is two breaks") << QByteArray("1\n\r2") << QStringList{"1", "", "2"};
        QTest::newRow("no break at the end") << QByteArray("1\r\n2") << QStringList{"1", "2"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
        // The length is given because the constructor would otherwise stop at the NUL: 4 digits,
        // the NUL, 2 letters and CR LF make 9.
        QTest::newRow("NUL stays in its line") << QByteArray("5000\0zz\r\n", 9) << QStringList{QString("5000") + QChar(0) + "zz"};
        QTest::newRow("five lines at most") << QByteArray("1\n2\n3\n4\n5\n6\n7\n") << QStringList{"1", "2", "3", "4", "5"};
        // Byte 80 is € in Windows-1252 but a control character in Latin-1, so this row tells the
        // two encodings apart.
        QTest::newRow("Windows-1252") << QByteArray("\x80 \xe4") << QStringList{"€ ä"};
    }
    void settingsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(SettingsLines(bytes), lines);
    }

    void settingsBytes()
    {
        // The last line gets its CR LF too, and ö goes out as the single byte F6, the reverse of
        // what SettingsLines reads.
        QCOMPARE(SettingsBytes({"1000", "", "Halbtöne", "50", "440"}), QByteArray("1000\r\n\r\nHalbt\xf6ne\r\n50\r\n440\r\n"));
    }

    void writingGoesToTheProgramFolderWhenItCan()
    {
        QTemporaryDir program, data;
        QCOMPARE(ChooseProgramFolder(program.path(), data.path()), program.path() + "/");
        const UnwritableFolder unwritable;
        // "sub" does not exist beforehand; the next check shows that choosing it also creates it.
        QCOMPARE(ChooseProgramFolder(unwritable.path(), data.filePath("sub")), data.filePath("sub") + "/");
        QVERIFY(QFileInfo(data.filePath("sub")).isDir());
    }

    void installedProgramIsRecognised()
    {
        QTemporaryDir prefix;
        QVERIFY(QDir().mkpath(prefix.filePath("bin")));
        // The same bin folder is asked twice: what changes the answer is share/quenlo/html beside
        // it.
        QVERIFY(!IsInstalledLayout(prefix.filePath("bin")));
        QVERIFY(QDir().mkpath(prefix.filePath("share/quenlo/html")));
        QVERIFY(IsInstalledLayout(prefix.filePath("bin")));
    }

    void withoutAHomeNothingIsWrittenElsewhere()
    {
        const QByteArray home = qgetenv("HOME"), xdg = qgetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
        qunsetenv("XDG_DATA_HOME");
        const QString none = PerUserDataFolder();
        qputenv("HOME", "/");
        const QString root = PerUserDataFolder();
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        const QString xdgFolder = PerUserDataFolder();
        // The environment is put back before the first check, because a failing check leaves the
        // function at once and later tests would run with the changed variables.
        qputenv("HOME", home);
        if (xdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdg);
        QCOMPARE(none, QString());
        QCOMPARE(root, QString());
        QVERIFY(xdgFolder.startsWith(dir.path()));

        const UnwritableFolder unwritable;
        // With an empty data folder there is nowhere to fall back to, so the program folder is
        // returned even though it cannot be written.
        QCOMPARE(ChooseProgramFolder(unwritable.path(), none), unwritable.path() + "/");
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
