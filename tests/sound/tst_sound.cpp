// WAV images, volume words and gain.

#include "kit/recordingoutput.h"
#include "widgets/qtext.h"
#include "base/errors.h"
#include "kit/probe.h"
#include "sound/audiooutput.h"
#include "sound/volume.h"
#include "sound/waveimage.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Checks the header and sizes of WAVE images built by imageOf, the mapping from a position of 0 to
// 100 to a 16-bit volume word, and the scaling of samples by such a word. A slot ending in _data
// feeds its rows to the slot of the same name, and arguments out of range must throw. One test
// also writes an image to disk and has soxi and sndfile-info read it back; without either program
// it is skipped after the size check.
class TestSound : public QObject {
    Q_OBJECT
private slots:
    // One second is 44100 frames of 4 bytes, so the data size is 176400 (10B10200, low byte
    // first). The RIFF size adds 36 and reads 34B10200.
    void headerOfOneSecond()
    {
        // fromHex skips the spaces.
        const QByteArray expected = QByteArray::fromHex(
            "52494646 34B10200 57415645 666D7420 10000000 0100 0200 44AC0000 10B10200 0400 1000 64617461 10B10200");
        const WaveImage img = imageOf(100, [](int) { return int16_t(0); });
        QCOMPARE(BytesOf(img).left(44), expected);
        QCOMPARE(img.size(), size_t(176444));
    }

    void sizes_data()
    {
        // The RIFF size leaves out the first eight bytes, so it is the data plus 36 where the
        // image is the data plus 44. One hundredth is 441 frames or 1764 bytes, hence 1800 and
        // 1808.
        QTest::addColumn<uint>("hundredths");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("riffSize");
        QTest::addColumn<int>("imageLength");
        QTest::newRow("empty") << 0u << 0 << 36 << 44;
        QTest::newRow("one hundredth") << 1u << 441 << 1800 << 1808;
        QTest::newRow("ten seconds") << 1000u << 441000 << 1764036 << 1764044;
    }
    void sizes()
    {
        QFETCH(uint, hundredths);
        QFETCH(int, frames);
        QFETCH(int, riffSize);
        QFETCH(int, imageLength);
        const WaveImage img = imageOf(hundredths, probe);
        QCOMPARE(img.declaredFrames(), frames);
        QCOMPARE(img.storedFrames(), frames);
        QCOMPARE(img.size(), qsizetype(imageLength));
        // The copy avoids an unaligned or aliased read; the number comes out right on a
        // little-endian host.
        uint32_t riff;
        memcpy(&riff, img.data() + 4, 4);
        QCOMPARE(int(riff), riffSize);
    }

    void sizeLimit()
    {
        // 1217394 · 1764 = 2147483016, still inside a signed 32-bit int with 631 to spare. One
        // more hundredth adds 1764 bytes and passes the limit.
        const WaveSizes s = SizesFor(1217394);
        QCOMPARE(s.dataSize, 1217394 * 1764);
        QVERIFY_THROWS_EXCEPTION(OverflowError, SizesFor(1217395));
        // A count beyond the signed range reads as negative: a range error.
        QVERIFY_THROWS_EXCEPTION(RangeError, SizesFor(uint32_t(-1)));
    }

    void volumeWord_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("volume");
        // The words follow position · 65536 / 100 to the nearest: 66 gives 43253.76 and so 43254,
        // where a scale of 65535 would give 43253. Position 100 would reach 65536 and is held at
        // 65535.
        const int table[][2] = {{0, 0},      {1, 655},    {10, 6554},  {25, 16384}, {33, 21627},
                                {50, 32768}, {66, 43254}, {75, 49152}, {99, 64881}, {100, 65535}};
        for (auto [p, v] : table)
            QTest::addRow("%d", p) << p << v;
    }
    void volumeWord()
    {
        QFETCH(int, position);
        QFETCH(int, volume);
        QCOMPARE(int(VolumeWord(position)), volume);
    }

    void volumeWordOutOfRange()
    {
        QVERIFY_THROWS_EXCEPTION(RangeError, VolumeWord(101));
        QVERIFY_THROWS_EXCEPTION(RangeError, VolumeWord(-1));
    }

    void gain_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("expected");
        // Level 65535 has to return the sample unchanged at both ends of the range, although it is
        // one short of 65536.
        QTest::newRow("full keeps") << -32768 << 65535 << -32768;
        QTest::newRow("full keeps max") << 32767 << 65535 << 32767;
        QTest::newRow("silence") << 12345 << 0 << 0;
        QTest::newRow("half up") << 32000 << 32768 << 16000;
        QTest::newRow("half negative") << -32000 << 32768 << -16000;
        // 3 at half level is about 1.5: truncation would give 1.
        QTest::newRow("rounds to nearest") << 3 << 32768 << 2;
    }
    void gain()
    {
        QFETCH(int, sample);
        QFETCH(int, level);
        QFETCH(int, expected);
        QCOMPARE(int(ApplyGain(int16_t(sample), uint16_t(level))), expected);
    }

    // The file is a standard PCM WAV for readers that share no code with us.
    void fileOpensInIndependentReaders()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("probe.wav");
        const WaveImage img = imageOf(100, probe);
        img.saveToFile(S(name));
        QCOMPARE(QFile(name).size(), qint64(176444));

        const QString soxi = QStandardPaths::findExecutable("soxi");
        const QString sndinfo = QStandardPaths::findExecutable("sndfile-info");
        if (soxi.isEmpty() || sndinfo.isEmpty())
            QSKIP("sox and sndfile-programs are installed by the test command");
        // One process object serves the four runs, so each has to finish before the next start.
        QProcess p;
        p.start(soxi, {"-s", name}); // number of samples (frames)
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("44100"));
        p.start(soxi, {"-r", name});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("44100"));
        p.start(soxi, {"-c", name});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("2"));
        p.start(sndinfo, {name});
        QVERIFY(p.waitForFinished());
        const QByteArray info = p.readAllStandardOutput();
        QVERIFY2(info.contains("Frames      : 44100"), info.constData());
        QVERIFY2(info.contains("Format      : 0x00010002"), info.constData()); // WAV, PCM 16
        QVERIFY2(!info.contains("Should be"), info.constData());               // no size complaints
    }

    void unwritableFileRaises()
    {
        const WaveImage img = imageOf(1, probe);
        QVERIFY_THROWS_EXCEPTION(FileCreateError, img.saveToFile("/nonexistent-dir/x.wav"));
    }
};

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
