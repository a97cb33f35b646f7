// The pitch grid's settings file: its lines, its bytes, its name and where
// it is read from and written to.

#include "kit/fixtures.h"
#include "pitchgrid/settingsfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A failed check in here returns from this helper only, so the calling test is marked as failed
// but still runs its next lines. The file closes when f goes out of scope, so the bytes are on
// disk before the caller looks.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void settingsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("1000\r\n\r\nHalbt\xf6ne\r\n") << QStringList{"1000", "", "Halbtöne"};
        QTest::newRow("LF") << QByteArray("1\n2\n") << QStringList{"1", "2"};
        QTest::newRow("bare CR") << QByteArray("1\r2\r3") << QStringList{"1", "2", "3"};
        // Only CR followed by LF counts as one break; in this order each ends a line, leaving an
        // empty one between.
        QTest::newRow("LF CR is two breaks") << QByteArray("1\n\r2") << QStringList{"1", "", "2"};
        QTest::newRow("no break at the end") << QByteArray("1\r\n2") << QStringList{"1", "2"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
        // The length 9 is needed: without it the QByteArray would end at the NUL after "5000".
        QTest::newRow("NUL stays in its line") << QByteArray("5000\0zz\r\n", 9) << QStringList{QString("5000") + QChar(0) + "zz"};
        QTest::newRow("five lines at most") << QByteArray("1\n2\n3\n4\n5\n6\n7\n") << QStringList{"1", "2", "3", "4", "5"};
        // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
        // tells the two apart.
        QTest::newRow("Windows-1252") << QByteArray("\x80 \xe4") << QStringList{"€ ä"};
    }
    void settingsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(QTexts(SettingsLines(SBytes(bytes))), lines);
    }

    void settingsBytes()
    {
        // The last line gets its CR LF too, and ö becomes the single byte f6.
        QCOMPARE(QBytes(SettingsBytes({"1000", "", "Halbtöne", "50", "440"})), QByteArray("1000\r\n\r\nHalbt\xf6ne\r\n50\r\n440\r\n"));
    }

    void settingsFileNames_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("settings");
        QTest::newRow("no extension") << "quenlo" << "quenlo.ini";
        QTest::newRow("exe") << "Tongenerator.exe" << "Tongenerator.ini";
        // Cutting at the last dot would give quenlo-1.ini; ".0" has to stay.
        QTest::newRow("dotted name") << "quenlo-1.0" << "quenlo-1.0.ini";
    }
    void settingsFileNames()
    {
        QFETCH(QString, program);
        QFETCH(QString, settings);
        QCOMPARE(Q(SettingsFileNameFor(S(program))), settings);
    }

    // Written where the program writes; read from beside the program while
    // the per-user folder holds none yet.
    void settingsAreReadFromWhereTheyAre()
    {
        TestServices services;
        QTemporaryDir program, perUser;
        services.setFolders(program.path(), perUser.path());
        const QString name = QFileInfo(Q(SettingsFileName())).fileName();
        QCOMPARE(Q(SettingsFileName()), perUser.path() + "/" + name);
        // Must come before Write, while neither folder holds a file: the path beside the program
        // is returned even though nothing exists there.
        QCOMPARE(Q(SettingsFileToRead()), program.path() + "/" + name);
        Write(Q(SettingsFileName()), "1000\r\n");
        QCOMPARE(Q(SettingsFileToRead()), Q(SettingsFileName()));
        // The per-user file is still on disk, but with only the program folder set it is no longer
        // the one read.
        services.setFolders(program.path());
        QCOMPARE(Q(SettingsFileToRead()), program.path() + "/" + name);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
