// quenlo-render on its own: every bad argument gives one line and status 2
// before anything is written; files, devices, FIFOs and pipes; progress on a
// terminal; --play; help, manual page and version.

#include "kit/fixtures.h"
#include "kit/reference.h"
#include "kit/renderrun.h"
#include "render/render.h"
#include "sound/volume.h"
#include "sound/waveimage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

class TestRender : public QObject {
    Q_OBJECT
    TestServices services;
    RecordingOutput &output = services.output;

private slots:
    void init() { services.clearRecords(); }

    // A tone of no length: the window plays and saves nothing; the file is
    // the bare header.
    void toneOfNoLength()
    {
        const Run r = Render({"tone", "--length", "0", "-o", "-"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, ref::Header(0));
    }

    // Every bad argument: one line on standard error, a non-zero status, and
    // no file, not even a part of one.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown shape") << QStringList{"tone", "--shape", "dreieck"} << 2 << "Wellenform";
        QTest::newRow("frequency too high") << QStringList{"tone", "--frequency", "25001"} << 2 << "25001";
        QTest::newRow("frequency 0") << QStringList{"tone", "--frequency", "0"} << 2 << "Frequenz";
        QTest::newRow("not a number") << QStringList{"tone", "--frequency", "44o"} << 2 << "kein gültiger Integerwert";
        QTest::newRow("negative length") << QStringList{"tone", "--length", "-1"} << 2 << "Länge";
        QTest::newRow("length beyond 32 bits") << QStringList{"tone", "--length", "4294967296"} << 2 << "Integerwert";
        QTest::newRow("grid length beyond a WAV file") << QStringList{"grid", "440", "--length", "12173950"} << 2
                                                       << "0..12173949";
        QTest::newRow("grid length beyond 32 bits") << QStringList{"grid", "440", "--length", "2147483647"} << 2
                                                    << "0..12173949";
        QTest::newRow("grid negative length") << QStringList{"grid", "440", "--length", "-10"} << 2 << "Länge";
        QTest::newRow("grid frequency too high") << QStringList{"grid", "22002"} << 2 << "Frequenz zu hoch";
        QTest::newRow("grid frequency text") << QStringList{"grid", "a4"} << 2 << "Gleitkommawert";
        QTest::newRow("sweep too long") << QStringList{"sweep", "--step", "1", "--count", "100000", "--length", "1000"}
                                        << 2 << "1217394";
        QTest::newRow("sweep below the scale") << QStringList{"sweep", "--position", "0", "--step", "-100", "--count", "3"}
                                               << 2 << "--step -100";
        QTest::newRow("weights not six") << QStringList{"tone", "--weights", "1,2"} << 2 << "sechs";
        QTest::newRow("weights beyond the range") << QStringList{"tone", "--weights", "-50,0,0,0,0,0"} << 1
                                                  << "Fehler bei Bereichsprüfung";
        QTest::newRow("weights total 0") << QStringList{"tone", "--weights", "-100,0,0,0,0,0"} << 2
                                         << "--weights -100,0,0,0,0,0: Division durch Null";
        QTest::newRow("reference beyond the table") << QStringList{"table", "--reference", "2147483647"} << 2
                                                    << "-67108864..67108863";
        QTest::newRow("amplitude without --play") << QStringList{"tone", "--amplitude", "30"} << 2 << "--play";
        QTest::newRow("volume without --play") << QStringList{"grid", "440", "--volume", "30"} << 2 << "--play";
        QTest::newRow("not a WAV name") << QStringList{"tone", "-o", "x.mp3"} << 2 << ".wav";
        QTest::newRow("an option as the file") << QStringList{"tone", "-o", "--help"} << 2 << "-o";
        QTest::newRow("an empty file name") << QStringList{"tone", "-o", ""} << 2 << "-o";
        QTest::newRow("repeated option") << QStringList{"tone", "--length", "1", "--length", "2"} << 2 << "--length";
        QTest::newRow("bad amplitude before any file") << QStringList{"tone", "--play", "--amplitude", "x", "-o", "keep.wav"}
                                                       << 2 << "--amplitude";
        QTest::newRow("repeated switch") << QStringList{"tone", "--play", "--play"} << 2 << "--play";
        QTest::newRow("nine voices") << QStringList{"chord", "1,2,3,4,5,6,7,8,9"} << 2 << "acht";
        QTest::newRow("unknown mode") << QStringList{"table", "--mode", "Achtel"} << 2 << "Unterteilung";
        QTest::newRow("unknown option") << QStringList{"tone", "--fast"} << 2 << "--fast";
        QTest::newRow("missing value") << QStringList{"tone", "--frequency"} << 2 << "Wert";
        QTest::newRow("unknown command") << QStringList{"noise"} << 2 << "noise";
        QTest::newRow("nothing") << QStringList{} << 2 << "--help";
        QTest::newRow("unwritable output") << QStringList{"tone", "-o", "/nonexistent-dir/x.wav"} << 1
                                           << "kann nicht erstellt werden";
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        QStringList left;
        const Run r = RenderInEmptyFolder(args, left);
        QCOMPARE(r.status, status);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    // A file that cannot be written whole leaves the earlier one as it was.
    void fullDiskKeepsTheEarlierFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("full.wav");
        QCOMPARE(Render({"tone", "--length", "1", "-o", file}).status, 0);
        const QByteArray before = ReadWholeFile(file);
        Run r;
        {
            FileSizeLimit limit(100000);
            r = Render({"tone", "--length", "1000", "-o", file});
        }
        QCOMPARE(r.status, 1);
        QVERIFY(ReadWholeFile(file) == before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.wav"});
    }

    // A device, a FIFO and a pipe get the file's bytes and stay what they are.
    void writesIntoDevicesFifosAndPipes_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fifo", "pipe", "device"})
            QTest::newRow(kind) << kind;
    }
    void writesIntoDevicesFifosAndPipes()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath("tone.wav");
        QCOMPARE(Render({"tone", "--length", "30", "-o", file}).status, 0);
        const QByteArray expected = ReadWholeFile(file);
        QString path = dir.filePath("p.wav");
        int fds[2] = {-1, -1};
        QByteArray received;
        std::thread reader;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            reader = std::thread([&] {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                received = ReadToEnd(fd);
                ::close(fd);
            });
        } else if (kind == "pipe") {
            QCOMPARE(::pipe(fds), 0);
            path = QStringLiteral("/dev/fd/%1").arg(fds[1]);
            reader = std::thread([&] { received = ReadToEnd(fds[0]); });
        } else {
            path = dir.filePath("null");
            if (::geteuid() != 0 || ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                path = "/dev/null";
        }
        struct stat before{};
        ::stat(QFile::encodeName(path).constData(), &before);
        const Run r = Render({"tone", "--length", "30", "-o", path});
        if (kind == "pipe")
            ::close(fds[1]);
        if (reader.joinable())
            reader.join();
        if (kind == "pipe")
            ::close(fds[0]);
        QVERIFY2(r.status == 0, r.err.constData());
        if (kind != "device")
            QVERIFY(received == expected);
        if (kind != "pipe") {
            struct stat after{};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
            QVERIFY(after.st_ino == before.st_ino && after.st_mode == before.st_mode);
        }
    }

    // A long job tells how far it has come on a terminal, and nowhere else.
    void progressOnATerminalOnly()
    {
        int master = -1, slave = -1;
        QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        FILE *terminal = ::fdopen(slave, "w");
        RenderIo io;
        io.out = std::tmpfile();
        io.err = terminal;
        io.progressDelayMs = 0;
        const QStringList sweep{"sweep", "--step", "5", "--count", "4", "--length", "10", "-o", "-"};
        QCOMPARE(RunRender(sweep, io), 0);
        std::fclose(terminal);
        std::fclose(io.out);
        const QByteArray shown = ReadToEnd(master);
        ::close(master);
        QVERIFY2(shown.contains("100 %"), shown.constData());
        RenderIo quiet;
        quiet.progressDelayMs = 0;
        const Run r = Render(sweep, quiet);
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());
    }

    // --play tells a script when the sound could not be heard whole; the
    // file is written all the same.
    void playingThatWasNotHeardFails()
    {
        QTemporaryDir dir;
        RenderIo io;
        io.audio = [this]() -> AudioOutput * { return &output; };
        const QString file = dir.filePath("a.wav");
        output.whole = true;
        QCOMPARE(Render({"tone", "--length", "5", "--play", "--amplitude", "30", "-o", file}, io).status, 0);
        QCOMPARE(output.plays.size(), size_t(1));
        QCOMPARE(output.plays[0].left, VolumeWord(30));
        output.whole = false;
        const Run r = Render({"tone", "--length", "5", "--play", "-o", file}, io);
        output.whole = true;
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.contains("played whole"));
        QVERIFY(ReadWholeFile(file) == output.plays[1].image);
    }

    // Every option the parser takes is in the usage of its command and in the
    // manual page.
    void everyOptionIsDocumented()
    {
        const QString help = RenderHelp();
        const QString manual = QString::fromUtf8(ReadWholeFile(QUENLO_RENDER_MANUAL)).replace("\\-", "-");
        QVERIFY(!manual.isEmpty());
        for (const QString &command : RenderCommands()) {
            const QStringList usage = help.split('\n').filter("quenlo-render " + command);
            QCOMPARE(usage.size(), 2); // German and English
            // The manual's synopsis of the command runs to its next ".br".
            const qsizetype from = manual.indexOf(".B quenlo-render " + command);
            QVERIFY2(from >= 0, qPrintable(command));
            const QString synopsis = manual.mid(from, manual.indexOf(".br", from) - from);
            for (const QString &option : RenderOptionsOf(command)) {
                for (const QString &line : usage)
                    QVERIFY2(line.contains(option + ' ') || line.contains(option + ']'), qPrintable(command + ' ' + option));
                QVERIFY2(synopsis.contains(option), qPrintable(command + ' ' + option));
            }
        }
        const QString english = help.mid(help.indexOf("Usage:"));
        for (const char *german : {"HUNDERTSTEL", "DATEI", "PROZENT", "MILLISEKUNDEN", "MODUS", "FORM"})
            QVERIFY2(!english.contains(german), german);
    }

    void helpAndVersion()
    {
        const Run help = Render({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains("Usage:") && help.out.contains("Aufruf:"));
        const Run version = Render({"--version"});
        QCOMPARE(version.status, 0);
        QVERIFY(version.out.startsWith("quenlo-render "));
    }
};

QTEST_GUILESS_MAIN(TestRender)
#include "tst_render.moc"
