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
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// quenlo-render as a process of its own, in `folder`: how it ended and what
// it said. Standard output goes to `out` (a file name) or is read.
struct Ended {
    int status = -1; // the exit status, or -1 when a signal ended it
    // Stays 0 when the process ended by itself. Exit with 2 gives status 2 and signal 0; death by
    // SIGTERM gives status -1 and signal 15.
    int signal = 0;
    QByteArray out;
    QByteArray err;
};

// The constructor forks and starts the program at once; wait() collects it. Both outputs go to
// files rather than pipes, so the child never blocks on a full pipe while nobody reads. The
// destructor neither kills nor reaps the child: a caller that starts one has to call wait().
class Process {
public:
    // `user`: run as this user and group (root only), or as we are.
    Process(const QStringList &args, const QString &folder, const QString &out = QString(), int user = -1)
    {
        // The captures lie in a folder of their own, so that a listing of the program's working
        // folder shows only what the program itself left there.
        m_outFile = out.isEmpty() ? m_files.filePath("out") : out;
        m_errFile = m_files.filePath("err");
        // These strings own the text that argv points into, so they have to live until execv.
        std::vector<std::string> words{QUENLO_RENDER_BINARY};
        for (const QString &a : args)
            words.push_back(a.toStdString());
        const std::string dir = folder.toStdString(), outName = m_outFile.toStdString(), errName = m_errFile.toStdString();
        m_pid = ::fork();
        if (m_pid == 0) {
            std::vector<char *> argv;
            for (std::string &w : words)
                argv.push_back(w.data());
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            // Opened before the chdir and before the change of user: a relative name counts from
            // the test's own folder, and the files in the private temporary folder are opened with
            // the test's rights, which another user would not have.
            const int o = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // _exit, not exit: the child holds copies of the test's stdio buffers and exit
            // handlers, which must not run twice. 126 means the set-up failed, 127 that the
            // program could not be started, so neither can be taken for the program's own 0, 1 or
            // 2.
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
                ::_exit(126);
            // The group goes first: once setuid has given up root, setgid would no longer be
            // allowed.
            if (user >= 0 && (::setgid(gid_t(user)) != 0 || ::setuid(uid_t(user)) != 0))
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // For sending signals; good only until wait() has reaped the process, after which the number
    // may belong to another.
    pid_t pid() const { return m_pid; }
    // Blocks until the process has ended, and only then reads the two files, so they are complete.
    // To be called once per process, as the first call reaps the child.
    Ended wait()
    {
        Ended e;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        if (WIFEXITED(status))
            e.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            e.signal = WTERMSIG(status);
        e.out = ReadWholeFile(m_outFile);
        e.err = ReadWholeFile(m_errFile);
        return e;
    }

private:
    // Removed together with the Process, captures included; Ended therefore carries the contents,
    // not the file names.
    QTemporaryDir m_files;
    QString m_outFile, m_errFile;
    pid_t m_pid = -1;
};

// For a run that needs nothing done in the middle. The temporary Process lives until wait() has
// copied the outputs into the result.
Ended RunProcess(const QStringList &args, const QString &folder, const QString &out = QString(), int user = -1)
{
    return Process(args, folder, out, user).wait();
}

// Hidden brings in names with a leading dot, such as the file a job writes before it is finished;
// System brings in FIFOs, devices and symlinks whose target does not exist. Without them a
// leftover could go unnoticed.
QStringList FilesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

} // namespace

// Most tests call the program's code inside this process through Render or RunRender. Those that
// need a real standard output, a signal or another user start the binary through Process. The
// current folder belongs to the whole process, so a test that changes it puts it back before its
// final checks, which return from the function when they fail.
class TestRender : public QObject {
    Q_OBJECT
    TestServices services;
    // Refers into services and so has to be declared after it.
    RecordingOutput &output = services.output;

private slots:
    // Qt Test runs this before each test function and each data row, so that the indices into
    // output.pcm count from an empty record.
    void init() { services.clearRecords(); }

    // A tone of no length: the window plays and saves nothing; the file is
    // the bare header.
    void toneOfNoLength()
    {
        // Compared byte for byte: even one sample after the header would fail.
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
        // A piece of the message that has to appear, usually the offending value, the option or
        // the permitted range, so that a refusal for some other reason does not pass.
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown shape") << QStringList{"tone", "--shape", "dreieck"} << 2 << "Wellenform";
        QTest::newRow("frequency too high") << QStringList{"tone", "--frequency", "25001"} << 2 << "25001";
        QTest::newRow("frequency 0") << QStringList{"tone", "--frequency", "0"} << 2 << "Frequenz";
        QTest::newRow("not a number") << QStringList{"tone", "--frequency", "44o"} << 2 << "kein gültiger Integerwert";
        QTest::newRow("negative length") << QStringList{"tone", "--length", "-1"} << 2 << "Länge";
        // This is 2 to the power of 32. A parser keeping only the low 32 bits would read 0, which
        // is a permitted length.
        QTest::newRow("length beyond 32 bits") << QStringList{"tone", "--length", "4294967296"} << 2 << "Integerwert";
        // One above the greatest length taken. 12173949 / 10, cut to a whole number, is 1217394,
        // the limit in the sweep's row; 12173950 gives 1217395, and 1217395 × 441 × 4 bytes =
        // 2147484780 passes 2^31 - 1.
        QTest::newRow("grid length beyond a WAV file") << QStringList{"grid", "440", "--length", "12173950"} << 2
                                                       << "0..12173949";
        // The largest signed 32-bit number still parses, so it is the range check that has to
        // refuse it, before any arithmetic on it can overflow.
        QTest::newRow("grid length beyond 32 bits") << QStringList{"grid", "440", "--length", "2147483647"} << 2
                                                    << "0..12173949";
        QTest::newRow("grid negative length") << QStringList{"grid", "440", "--length", "-10"} << 2 << "Länge";
        QTest::newRow("grid frequency too high") << QStringList{"grid", "22002"} << 2 << "Frequenz zu hoch";
        QTest::newRow("grid frequency text") << QStringList{"grid", "a4"} << 2 << "Gleitkommawert";
        // Each value is harmless alone; the product, 100000 × 1000 = 100000000, is what exceeds
        // the limit of 1217394 named in the message.
        QTest::newRow("sweep too long") << QStringList{"sweep", "--step", "1", "--count", "100000", "--length", "1000"}
                                        << 2 << "1217394";
        // The first tone, at position 0, is still on the scale; the second would be at -100.
        QTest::newRow("sweep below the scale") << QStringList{"sweep", "--position", "0", "--step", "-100", "--count", "3"}
                                               << 2 << "--step -100";
        QTest::newRow("weights not six") << QStringList{"tone", "--weights", "1,2"} << 2 << "sechs";
        // Refusals that need the sound computed come before the first byte too.
        QTest::newRow("weights beyond the range") << QStringList{"tone", "--weights", "-50,0,0,0,0,0", "-o", "-"} << 2
                                                  << "--weights -50,0,0,0,0,0: Fehler bei Bereichsprüfung";
        // The same refusal without "-o -": here the check of the folder shows that no file was
        // begun.
        QTest::newRow("weights beyond the range, to a file") << QStringList{"tone", "--weights", "-50,0,0,0,0,0"} << 2
                                                             << "0 bis 67108";
        QTest::newRow("chord beyond the range") << QStringList{"chord", "440,441", "--weights", "-90,0,0,0,0,0", "-o", "-"}
                                                << 2 << "Fehler bei Bereichsprüfung";
        QTest::newRow("sweep with a tone beyond the range")
            << QStringList{"sweep", "--frequency", "100", "--step", "1", "--count", "3", "--weights", "-50,0,0,0,0,0", "-o", "-"}
            << 2 << "--weights";
        // A total of exactly 0 is a case apart from the range error above and has its own message.
        QTest::newRow("weights total 0") << QStringList{"tone", "--weights", "-100,0,0,0,0,0"} << 2
                                         << "--weights -100,0,0,0,0,0: Division durch Null";
        // The permitted range is -2^26 to 2^26 - 1; the value given is 2^31 - 1.
        QTest::newRow("reference beyond the table") << QStringList{"table", "--reference", "2147483647"} << 2
                                                    << "-67108864..67108863";
        // An option that would have no effect is refused rather than silently ignored.
        QTest::newRow("amplitude without --play") << QStringList{"tone", "--amplitude", "30"} << 2 << "--play";
        QTest::newRow("volume without --play") << QStringList{"grid", "440", "--volume", "30"} << 2 << "--play";
        QTest::newRow("not a WAV name") << QStringList{"tone", "-o", "x.mp3"} << 2 << ".wav";
        // The word after -o is neither taken as a file name nor obeyed as a request for help.
        QTest::newRow("an option as the file") << QStringList{"tone", "-o", "--help"} << 2 << "-o";
        QTest::newRow("an empty file name") << QStringList{"tone", "-o", ""} << 2 << "-o";
        QTest::newRow("repeated option") << QStringList{"tone", "--length", "1", "--length", "2"} << 2 << "--length";
        // The amplitude only matters once playing starts, yet it has to be refused before keep.wav
        // is created.
        QTest::newRow("bad amplitude before any file") << QStringList{"tone", "--play", "--amplitude", "x", "-o", "keep.wav"}
                                                       << 2 << "--amplitude";
        QTest::newRow("repeated switch") << QStringList{"tone", "--play", "--play"} << 2 << "--play";
        QTest::newRow("nine voices") << QStringList{"chord", "1,2,3,4,5,6,7,8,9"} << 2 << "acht";
        QTest::newRow("chord below 1 Hz") << QStringList{"chord", "440,0.99"} << 2 << "1..25000";
        QTest::newRow("one space in the mode") << QStringList{"table", "--mode", "Dezimal 1/2"} << 2 << "Dezimal 1/20";
        QTest::newRow("unknown mode") << QStringList{"table", "--mode", "Achtel"} << 2 << "Unterteilung";
        QTest::newRow("unknown option") << QStringList{"tone", "--fast"} << 2 << "'--fast' (siehe --help)";
        // A known option, but of the signal command; the message differs from the one for an
        // option no command has.
        QTest::newRow("another command's option") << QStringList{"tone", "--level=-20"} << 2 << "--level gilt nicht für 'tone'";
        QTest::newRow("missing value") << QStringList{"tone", "--frequency"} << 2 << "Wert";
        QTest::newRow("unknown command") << QStringList{"noise"} << 2 << "noise";
        QTest::newRow("nothing") << QStringList{} << 2 << "--help";
        // Status 1, not 2: the arguments are in order and it is the file system that refuses.
        QTest::newRow("unwritable output") << QStringList{"tone", "-o", "/nonexistent-dir/x.wav"} << 1
                                           << "kann nicht erstellt werden: Ordner nicht vorhanden";
    }
    // Runs each row in a fresh folder and takes the names of what is left there. Exactly one
    // newline means that the German and the English text share a single line, ready for a script's
    // log.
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
            // The second tone needs 1000 × 441 × 4 = 1764000 bytes, far over the limit of 100000.
            // The braces end the limit before the checks, so that it does not cut off the test's
            // own output.
            FileSizeLimit limit(100000);
            r = Render({"tone", "--length", "1000", "-o", file});
        }
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("kann nicht geschrieben werden: Datei zu groß") && r.err.contains("file too large"),
                 r.err.constData());
        QVERIFY(ReadWholeFile(file) == before);
        // Hidden is in the filter so that an unfinished temporary file would show up beside
        // full.wav.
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
            // Opening a FIFO for reading waits for a writer and the other way round, so the reader
            // needs a thread of its own; in a single thread both ends would wait for ever.
            reader = std::thread([&] {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                received = ReadToEnd(fd);
                ::close(fd);
            });
        } else if (kind == "pipe") {
            QCOMPARE(::pipe(fds), 0);
            // Gives the pipe's write end a path, so that it goes through -o like any file name.
            path = QStringLiteral("/dev/fd/%1").arg(fds[1]);
            reader = std::thread([&] { received = ReadToEnd(fds[0]); });
        } else {
            // Root could really replace the machine's /dev/null if the program went wrong, so root
            // tests on a null device of its own (character device 1, 3 on Linux). Other users, or
            // a system that forbids mknod, fall back to /dev/null itself.
            path = dir.filePath("null");
            if (::geteuid() != 0 || ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                path = "/dev/null";
        }
        // Taken before the run: a file written beside the target and renamed over it would show as
        // another inode afterwards.
        struct stat before{};
        ::stat(QFile::encodeName(path).constData(), &before);
        const Run r = Render({"tone", "--length", "30", "-o", path});
        // The reader sees the end only when every write end is closed, this one included; without
        // this line the join below would hang.
        if (kind == "pipe")
            ::close(fds[1]);
        // Joined before the first check: received belongs to the thread until then, and a failing
        // check returns, which would destroy a running std::thread and abort the whole test
        // program.
        if (reader.joinable())
            reader.join();
        if (kind == "pipe")
            ::close(fds[0]);
        QVERIFY2(r.status == 0, r.err.constData());
        if (kind != "device")
            QVERIFY(received == expected);
        // A pipe's /dev/fd path is gone once its descriptor is closed, so only the FIFO and the
        // device are looked at again.
        if (kind != "pipe") {
            struct stat after{};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
            QVERIFY(after.st_ino == before.st_ino && after.st_mode == before.st_mode);
        }
    }

    // A long job tells how far it has come on a terminal, and nowhere else.
    void progressOnATerminalOnly()
    {
        // The slave end counts as a terminal for whoever writes to it; what is written there is
        // read back from the master end.
        int master = -1, slave = -1;
        QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        FILE *terminal = ::fdopen(slave, "w");
        RenderIo io;
        // The sound goes elsewhere, so the terminal receives nothing but messages.
        io.out = std::tmpfile();
        io.err = terminal;
        // No waiting before the first report; a job this short would otherwise be over before it
        // had anything to show.
        io.progressDelayMs = 0;
        const QStringList sweep{"sweep", "--step", "5", "--count", "4", "--length", "10", "-o", "-"};
        QCOMPARE(RunRender(STexts(sweep), io), 0);
        // Closed before the master is read, as the read would wait for more as long as the slave
        // end is open.
        std::fclose(terminal);
        std::fclose(io.out);
        const QByteArray shown = ReadToEnd(master);
        ::close(master);
        QVERIFY2(shown.contains("100 %"), shown.constData());
        // The delay is 0 here too, so the silence comes from standard error not being a terminal
        // and not from the job being quick.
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
        // Hands out the test's own recorder, which stays owned by the test.
        io.audio = [this]() -> AudioOutput * { return &output; };
        const QString file = dir.filePath("a.wav");
        output.whole = true;
        QCOMPARE(Render({"tone", "--length", "5", "--play", "--amplitude", "30", "-o", file}, io).status, 0);
        QCOMPARE(output.pcm.size(), size_t(1));
        // The 30 from the command line has to arrive at the device as a volume word, not as the
        // bare number.
        QCOMPARE(output.pcm[0].left, VolumeWord(30));
        QCOMPARE(output.pcm[0].format, PcmFormat{});
        output.whole = false;
        const Run r = Render({"tone", "--length", "5", "--play", "-o", file}, io);
        // Put back before the checks, since a failing check returns and would leave the recorder
        // reporting cut-off playback to later tests.
        output.whole = true;
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.contains("played whole"));
        // pcm[1] is this second playback. Past the 44 bytes of header the file has to hold exactly
        // the frames that were played.
        QVERIFY(ReadWholeFile(file).mid(44) == output.pcm[1].frames);
    }

    // Every option the parser takes is in the usage of its command and in the
    // manual page.
    void everyOptionIsDocumented()
    {
        const QString help = Q(RenderHelp());
        // The manual page's source writes hyphens as "\-"; they are turned back so that option
        // names can be searched as typed.
        const QString manual = QString::fromUtf8(ReadWholeFile(QUENLO_RENDER_MANUAL)).replace("\\-", "-");
        QVERIFY(!manual.isEmpty());
        for (const QString &command : QTexts(RenderCommands())) {
            const QStringList usage = help.split('\n').filter("quenlo-render " + command);
            // Fails as well when a command is missing from one of the two languages.
            QCOMPARE(usage.size(), 2); // German and English
            // The manual's synopsis of the command runs to its next ".br".
            const qsizetype from = manual.indexOf(".B quenlo-render " + command);
            QVERIFY2(from >= 0, qPrintable(command));
            const QString synopsis = manual.mid(from, manual.indexOf(".br", from) - from);
            for (const QString &option : QTexts(RenderOptionsOf(S(command)))) {
                // The character after the name matters: a space before a value, or "]" after a
                // switch. A bare search for an option would also be satisfied by a longer one that
                // begins the same way.
                for (const QString &line : usage)
                    QVERIFY2(line.contains(option + ' ') || line.contains(option + ']'), qPrintable(command + ' ' + option));
                QVERIFY2(synopsis.contains(option), qPrintable(command + ' ' + option));
            }
        }
        // Everything from "Usage:" to the end is the English half; German placeholders there mean
        // an untranslated line.
        const QString english = help.mid(help.indexOf("Usage:"));
        for (const char *german : {"HUNDERTSTEL", "DATEI", "PROZENT", "MILLISEKUNDEN", "MODUS", "FORM"})
            QVERIFY2(!english.contains(german), german);
    }

    // Standard output is standard output under any name: "-", /dev/stdout,
    // /dev/fd/1, or the very file it was sent to.
    void standardOutputUnderAnyName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("command");
        const QStringList tone{"tone", "--length", "5"}, signal{"signal", "sine", "1000", "--seconds", "0.1"};
        // "out.wav" is the file to which the test sends standard output, so that name leads to a
        // file already open as descriptor 1.
        for (const char *name : {"/dev/stdout", "/dev/fd/1", "out.wav"}) {
            QTest::addRow("tone to %s", name) << name << tone;
            QTest::addRow("signal to %s", name) << name << signal;
        }
    }
    void standardOutputUnderAnyName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, command);
        QTemporaryDir dir;
        const Run expected = Render(command + QStringList{"-o", "-"});
        QCOMPARE(expected.status, 0);
        // The program runs in dir, so the relative out.wav and the redirected output are one file.
        // It needs a process of its own because descriptor 1 of the test itself must stay as it
        // is.
        const Ended e = RunProcess(command + QStringList{"-o", name}, dir.path(), dir.filePath("out.wav"));
        QVERIFY2(e.status == 0, e.err.constData());
        QVERIFY(e.out == expected.out);
        // No second file and no hidden leftover, whichever name was used.
        QCOMPARE(FilesIn(dir.path()), QStringList{"out.wav"});
    }

    // Interrupted in the middle of a long job: the hidden file it was
    // writing goes, the earlier file stays, and the status says which signal.
    void interruptedLeavesNoTemporaryFile_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void interruptedLeavesNoTemporaryFile()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QFile earlier(dir.filePath("long.wav"));
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        earlier.close();
        // Ten hours of sound, so that the job is still running when the signal arrives.
        Process render({"signal", "sine", "1000", "--seconds", "36000", "-o", "long.wav"}, dir.path());
        // Waits until the hidden file exists beside the earlier one and already holds bytes. A
        // signal sent sooner could end the job before there was anything to clean up, and the test
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(FilesIn(dir.path()).size() == 2
                                     && QFileInfo(dir.filePath(FilesIn(dir.path()).filter(".long.wav.").value(0))).size() > 0,
                                 30000);
        QCOMPARE(::kill(render.pid(), signal), 0);
        const Ended e = render.wait();
        // The process has to die of the signal itself after cleaning up; an exit status such as
        // 130 would leave signal at 0 and fail here.
        QCOMPARE(e.signal, signal);
        QCOMPARE(FilesIn(dir.path()), QStringList{"long.wav"});
        QCOMPARE(ReadWholeFile(dir.filePath("long.wav")), QByteArray("earlier"));
    }

    // Another user's file in a folder where only its owner may replace it
    // (root's file in a shared temporary folder): not written, and the
    // message says why.
    void anotherUsersFileIsNotReplaced()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to make a file of another user");
        QTemporaryDir dir;
        // The leading 1 is the sticky bit: everyone may create files in the folder, but only the
        // owner of a file or of the folder may rename over it or delete it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 01777) == 0);
        const QString file = dir.filePath("root.wav");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("root's") == 6);
        f.close();
        // By its mode the file is open to everyone's writing, so it is not a plain lack of write
        // permission on the file that is tested.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
        constexpr int kNobody = 65534;
        const Ended e = RunProcess({"tone", "--length", "5", "-o", "root.wav"}, dir.path(), QString(), kNobody);
        QCOMPARE(e.status, 1);
        QVERIFY2(e.err.contains("gehört einem anderen Benutzer") && e.err.contains("belongs to another user")
                     && e.err.contains("root.wav") && e.err.count('\n') == 1,
                 e.err.constData());
        QCOMPARE(ReadWholeFile(file), QByteArray("root's"));
        QCOMPARE(FilesIn(dir.path()), QStringList{"root.wav"});
    }

    // --inverse and -o naming one file under another spelling: refused
    // before anything is written, and an earlier file stays.
    void sameFileUnderAnySpelling_data()
    {
        QTest::addColumn<QString>("inverse");
        QTest::addColumn<bool>("exists");
        QTest::newRow("./") << "./s.wav" << false;
        QTest::newRow("symlink to the file") << "link.wav" << true;
        // The target does not exist yet, so there is no inode to compare; only following the
        // link's text shows that both names mean s.wav.
        QTest::newRow("symlink to the file still to come") << "link.wav" << false;
        // The opposite case: the two paths have nothing in common, and only the identity of the
        // file behind them gives it away.
        QTest::newRow("hard link") << "hard.wav" << true;
        // %1 is filled in with the temporary folder's name, which is known only when the test
        // runs.
        QTest::newRow("through the folder's own name") << "../%1/s.wav" << true;
    }
    void sameFileUnderAnySpelling()
    {
        QFETCH(QString, inverse);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString here = QDir::currentPath();
        QDir::setCurrent(dir.path());
        if (exists) {
            QFile f("s.wav");
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("earlier") == 7);
        }
        // Made in every row; where s.wav does not exist it dangles, and FilesIn still lists it.
        QVERIFY(::symlink("s.wav", "link.wav") == 0);
        if (exists)
            QVERIFY(::link("s.wav", "hard.wav") == 0);
        const QStringList before = FilesIn(".");
        if (inverse.contains("%1"))
            inverse = inverse.arg(QFileInfo(dir.path()).fileName());
        const Run r = Render({"signal", "sweep", "20", "200", "--seconds", "0.1", "-o", "s.wav", "--inverse", inverse});
        const QStringList after = FilesIn(".");
        const QByteArray content = ReadWholeFile("s.wav");
        // Back before the checks, so that a failing one cannot leave later tests in a folder about
        // to be deleted.
        QDir::setCurrent(here);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("dieselbe Datei") && r.err.count('\n') == 1, r.err.constData());
        QCOMPARE(after, before);
        if (exists)
            QCOMPARE(content, QByteArray("earlier"));
    }

    // --play without -o plays and leaves no file; with -o it writes that file.
    void playAloneWritesNothing_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("tone") << QStringList{"tone", "--length", "5", "--play"};
        QTest::newRow("grid") << QStringList{"grid", "440", "--length", "50", "--play"};
        QTest::newRow("signal") << QStringList{"signal", "sine", "1000", "--seconds", "0.1", "--play"};
    }
    void playAloneWritesNothing()
    {
        QFETCH(QStringList, command);
        RenderIo io;
        io.audio = [this]() -> AudioOutput * { return &output; };
        QTemporaryDir dir;
        const QString here = QDir::currentPath();
        // A file written under a default name would land in this empty folder and be seen below.
        QDir::setCurrent(dir.path());
        const Run r = Render(command, io);
        QDir::setCurrent(here);
        QVERIFY2(r.status == 0, r.err.constData());
        // The recorder keeps two kinds of record, and either one counts as having played.
        QVERIFY(!output.plays.empty() || !output.pcm.empty());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(FilesIn(dir.path()), QStringList());
    }

    // An option's value may follow it or be joined to it with "=".
    void optionValuesWithEquals()
    {
        const Run joined = Render({"tone", "--frequency=441", "--length=5", "--shape=orgel", "-o", "-"});
        const Run apart = Render({"tone", "--frequency", "441", "--length", "5", "--shape", "orgel", "-o", "-"});
        QCOMPARE(joined.status, 0);
        QVERIFY(joined.out == apart.out);
        // A value that begins with a minus is accepted in both forms and must not be taken for
        // another option.
        const Run level = Render({"signal", "sine", "1000", "--seconds=0.01", "--level=-20", "-o", "-"});
        QCOMPARE(level.status, 0);
        QVERIFY(level.out == Render({"signal", "sine", "1000", "--seconds", "0.01", "--level", "-20", "-o", "-"}).out);
        // --play takes no value, so a joined one is refused rather than dropped.
        const Run sw = Render({"tone", "--play=1"});
        QCOMPARE(sw.status, 2);
        QVERIFY(sw.err.contains("--play"));
    }

    // The limits are where the usage says: the lowest chord frequency and a
    // sweep exactly as long as one WAV file holds are taken.
    void limitsAreTaken()
    {
        // Both ends of the range in one chord; 0.99 is refused among the bad arguments.
        QCOMPARE(Render({"chord", "1,25000", "--length", "1", "-o", "-"}).status, 0);
        // 846 × 1439 = 1 217 394 hundredths. Only the header is read: the
        // reader then goes, and the job ends with a write error.
        std::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        RenderIo io;
        // The FILE takes over the write end, so fclose closes it; the read end is closed by the
        // reader thread.
        io.out = ::fdopen(fds[1], "w");
        io.err = std::tmpfile();
        // Filled by the reader thread and looked at only after the join.
        QByteArray header(44, '\0');
        std::thread reader([&] {
            QCOMPARE(::read(fds[0], header.data(), 44), ssize_t(44));
            ::close(fds[0]);
        });
        // RunRender is called directly because the test has to supply the output stream itself.
        const int status = RunRender({"sweep", "--step", "1", "--count", "1439", "--length", "846", "-o", "-"}, io);
        reader.join();
        std::fclose(io.out);
        std::fclose(io.err);
        // 1 is the write error caused by the reader leaving; 2 would mean that the length had been
        // refused.
        QCOMPARE(status, 1);
        // The number of data bytes stands at offset 40 of the 44-byte WAV header. 1217394 × 441 ×
        // 4 = 2147483016, which is 631 below 2^31 - 1, so one more hundredth of 1764 bytes would
        // not fit.
        uint32_t dataBytes = 0;
        std::memcpy(&dataBytes, header.constData() + 40, 4);
        QCOMPARE(dataBytes, uint32_t(1217394) * 441 * 4);
    }

    // A file that cannot be written says which one and why, in German and in English.
    void fileErrorsSayWhy()
    {
        const Run missing = Render({"tone", "-o", "/nonexistent-dir/x.wav"});
        QCOMPARE(missing.status, 1);
        QVERIFY2(missing.err.contains("Datei /nonexistent-dir/x.wav kann nicht erstellt werden: Ordner nicht vorhanden")
                     && missing.err.contains("cannot create the file /nonexistent-dir/x.wav: no such folder"),
                 missing.err.constData());
        // A reader that went away.
        std::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        // The read end is closed before anything is written. With SIGPIPE ignored the write then
        // fails with an error that can be reported, instead of the signal ending the test program.
        QCOMPARE(::pipe(fds), 0);
        ::close(fds[0]);
        RenderIo io;
        io.out = ::fdopen(fds[1], "w");
        io.err = std::tmpfile();
        QCOMPARE(RunRender({"tone", "--length", "100", "-o", "-"}, io), 1);
        std::fclose(io.out);
        // The message was written through this same stream, so the position has to go back to the
        // start before it can be read.
        std::rewind(io.err);
        char line[512] = {};
        QVERIFY(std::fgets(line, sizeof line, io.err));
        std::fclose(io.err);
        QVERIFY2(QByteArray(line).contains("Schreibfehler auf der Standardausgabe: der Empfänger hat die Pipe geschlossen")
                     && QByteArray(line).contains("write error on standard output: the reader closed the pipe"),
                 line);
    }

    // Help and version are asked for, not errors: status 0 and the text on standard output, the
    // help in both languages.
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

// Sets up a QCoreApplication without a display, so the tests run on a machine that has none. The
// moc file is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestRender)
#include "tst_render.moc"
