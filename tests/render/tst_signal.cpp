// quenlo-render signal: bad arguments (one line, status 2, nothing
// written), the files as the engine makes them, the inverse filter's file,
// playing at the signal's own format.

#include "kit/fixtures.h"
#include "kit/fft.h"
#include "kit/renderrun.h"
#include "testsignal/testsignal.h"
#include "testsignal/wavformat.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace testsignal;

// Runs the signal command through Render with the command lines a user would type, and holds its
// output against bytes computed here by calling the engine directly. Most tests are a pair: the
// _data slot fills a table of command lines and expected results, and the slot of the same name
// runs once for each row. The expected settings are written out by hand, so a row checks the
// parsing of arguments and the command's defaults along with the samples. Qt Test needs this
// metatype declaration before SignalSettings can be a table column.
Q_DECLARE_METATYPE(SignalSettings)

namespace {

// The bytes the engine makes for frames [0, frames).
QByteArray Samples(const SignalSettings &s)
{
    // One render call covers the whole signal, while the command may split its work; equal bytes
    // show that the split leaves no trace. The frame count must fit an int32_t: the longest row
    // has 5.5 * 192000 = 1056000 frames.
    Renderer r(s);
    QByteArray out(r.frames() * s.channels * BytesPerSample(s), '\0');
    r.render(0, int32_t(r.frames()), out.data());
    return out;
}

// Frames are passed apart from the settings because a sweep's file also counts the silence after
// it, which the settings don't know. Extra chunks become part of the returned header, so they
// stand before the samples.
QByteArray Header(const SignalSettings &s, int64_t frames, Container c, const QByteArray &chunks = {})
{
    const std::string h = FileHeader(StreamFormat{s.rate, s.channels, s.bits}, frames, c, chunks.toStdString());
    // The size is given explicitly because a header holds zero bytes, at which a plain C string
    // would end.
    return QByteArray(h.data(), qsizetype(h.size()));
}

// The result is dereferenced unchecked, so pass only literals that ParseDecimal accepts.
Decimal D(const char *text) { return *ParseDecimal(text); }

// The LIST chunk of the INFO kind a sweep's file carries, built here by hand:
// the program's name and the sweep's description, each NUL-terminated and
// padded to an even size.
QByteArray InfoChunk(const QByteArray &comment)
{
    // The size field counts the closing NUL but not the pad byte. "quenlo-render" has 13
    // characters, 14 with its NUL: even, so no padding, and the sub-chunk takes 4 + 4 + 14 = 22
    // bytes.
    auto sub = [](const char *id, QByteArray text) {
        text += '\0';
        QByteArray s = id;
        const auto size = uint32_t(text.size());
        s += QByteArray(reinterpret_cast<const char *>(&size), 4) + text;
        return text.size() % 2 ? s + '\0' : s;
    };
    // Both sub-chunks come out even, so LIST itself needs no padding. Its size includes the four
    // letters of INFO: with the 77 characters of the exponential sweep's description, that is 4 +
    // 22 + 86 = 112.
    const QByteArray info = "INFO" + sub("ISFT", "quenlo-render") + sub("ICMT", comment);
    const auto size = uint32_t(info.size());
    return "LIST" + QByteArray(reinterpret_cast<const char *>(&size), 4) + info;
}

} // namespace

// Qt Test finds the private slots through the meta-object and calls init() before each test
// function and each of its rows. Helpers that are not tests must therefore stay out of the slots
// section.
class TestSignal : public QObject {
    Q_OBJECT
    TestServices services;
    // A reference into services, so services has to be declared first: members are initialised in
    // the order of their declaration.
    RecordingOutput &output = services.output;

private slots:
    // Without this, sound recorded by an earlier test would still be in output.pcm when the next
    // one looks there.
    void init() { services.clearRecords(); }

    // Each row pairs a command line with a fragment of the message it must give. The fragment
    // names the reason, so a row doesn't pass because the command was refused for something else.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        // A valid command by itself: rows that append options to it can fail only on what they
        // append.
        const QStringList sine{"signal", "sine", "1000"};
        QTest::newRow("no kind") << QStringList{"signal"} << "sine, sweep, noise";
        QTest::newRow("unknown kind") << QStringList{"signal", "square", "100"} << "Unbekanntes Signal 'square'";
        QTest::newRow("sine without frequency") << QStringList{"signal", "sine"} << "genau ein Argument";
        QTest::newRow("sweep with one frequency") << QStringList{"signal", "sweep", "20"} << "2 Argumente";
        QTest::newRow("polarity with an argument") << QStringList{"signal", "polarity", "1"} << "Überzähliges";
        QTest::newRow("frequency 0") << QStringList{"signal", "sine", "0"} << "über 0 und unter 24000 Hz";
        // The upper bound is exclusive: 24000 is exactly half of the default 48000 Hz and already
        // refused.
        QTest::newRow("frequency at half the rate") << QStringList{"signal", "sine", "24000"} << "halben Abtastrate";
        // The limit follows --rate: 4000 Hz is fine at 48000 but is exactly half of 8000.
        QTest::newRow("frequency at half a lower rate") << QStringList{"signal", "sine", "4000", "--rate", "8000"} << "4000";
        QTest::newRow("frequency with an exponent") << QStringList{"signal", "sine", "1e3"} << "Dezimalzahl";
        QTest::newRow("ten decimal places") << QStringList{"signal", "sine", "1.0000000001"} << "9 Nachkommastellen";
        // The ends are compared as numbers, not as text: 20 and 20.0 are the same frequency.
        QTest::newRow("equal sweep ends") << QStringList{"signal", "sweep", "20", "20.0"} << "verschieden";
        QTest::newRow("rate too low") << sine + QStringList{"--rate", "7999"} << "--rate";
        QTest::newRow("rate not whole") << sine + QStringList{"--rate", "48000.5"} << "--rate";
        QTest::newRow("20 bits") << sine + QStringList{"--bits", "20"} << "--bits 20: nur 16, 24 oder 32";
        QTest::newRow("8 bits") << sine + QStringList{"--bits", "8"} << "--bits 8: nur 16, 24 oder 32";
        QTest::newRow("sweep from 0 Hz") << QStringList{"signal", "sweep", "0", "200"} << "F1 0: muss über 0 und unter 24000 Hz";
        QTest::newRow("three channels") << sine + QStringList{"--channels", "3"} << "--channels";
        QTest::newRow("level above full scale") << sine + QStringList{"--level", "0.5"} << "-200 und 0";
        QTest::newRow("level below -200") << sine + QStringList{"--level", "-201"} << "-200 und 0";
        QTest::newRow("no length") << sine + QStringList{"--seconds", "0"} << "--seconds";
        QTest::newRow("too long") << sine + QStringList{"--seconds", "1000000.001"} << "1000000";
        // 0.00001 s * 48000 = 0.48 of a frame, so no sample would be left to write.
        QTest::newRow("shorter than a frame") << sine + QStringList{"--seconds", "0.00001"} << "keinen Abtastwert";
        // The limit in the message is the signal's own length, here the default of one second.
        QTest::newRow("fade longer than the signal") << sine + QStringList{"--fade", "1000.5"} << "zwischen 0 und 1000 ms";
        QTest::newRow("one channel of one") << sine + QStringList{"--channels", "1", "--channel", "left"} << "--channel braucht zwei Kanäle";
        QTest::newRow("a channel that is none") << sine + QStringList{"--channel", "centre"} << "nur left, right oder both";
        QTest::newRow("uncorrelated on one channel") << QStringList{"signal", "noise", "white", "--uncorrelated", "--channel", "left"}
                                                     << "schließen einander aus";
        QTest::newRow("uncorrelated sine") << sine + QStringList{"--uncorrelated"} << "--uncorrelated gilt nicht";
        QTest::newRow("a band of white noise") << QStringList{"signal", "noise", "white", "--from", "500", "--to", "2000"}
                                               << "nur für rosa Rauschen";
        QTest::newRow("a band with one edge") << QStringList{"signal", "noise", "pink", "--from", "500"} << "--from und --to";
        QTest::newRow("a band upside down") << QStringList{"signal", "noise", "pink", "--from", "2000", "--to", "500"}
                                            << "--from muss unter --to";
        QTest::newRow("silence after a sine") << sine + QStringList{"--silence", "100"} << "--silence gilt nicht für 'signal sine'";
        // A sweep does take --silence, so this must fail on the range and not with the "gilt
        // nicht" of the sine above.
        QTest::newRow("silence below 0") << QStringList{"signal", "sweep", "20", "200", "--silence", "-1"} << "zwischen 0 und 600000 ms";
        QTest::newRow("dither on floats") << sine + QStringList{"--bits", "32", "--dither"} << "16 und 24 Bit";
        // Dither adds to the signal, so a sine that already peaks at full scale leaves no room for
        // it.
        QTest::newRow("dither at full scale") << sine + QStringList{"--level", "0", "--dither"} << "höchstens";
        QTest::newRow("seed without noise or dither") << sine + QStringList{"--seed", "3"} << "--seed gilt nur für noise und mit --dither";
        QTest::newRow("seed not a number") << QStringList{"signal", "noise", "pink", "--seed", "x"} << "--seed";
        QTest::newRow("phase of a sweep") << QStringList{"signal", "sweep", "20", "200", "--phase", "90"} << "gilt nicht";
        QTest::newRow("inverse of a linear sweep") << QStringList{"signal", "sweep", "20", "200", "--linear", "--inverse", "i.wav"}
                                                   << "exponentiellen";
        QTest::newRow("inverse to standard output") << QStringList{"signal", "sweep", "20", "200", "--inverse", "-"}
                                                    << "Dateinamen";
        QTest::newRow("inverse over the sweep") << QStringList{"signal", "sweep", "20", "200", "--inverse", "s.wav", "-o", "s.wav"}
                                                << "dieselbe Datei";
        QTest::newRow("not a WAV or raw name") << sine + QStringList{"-o", "x.flac"} << ".raw";
        QTest::newRow("channels in mono") << QStringList{"signal", "channels", "--channels", "1"} << "zwei Kanäle";
        QTest::newRow("grey noise") << QStringList{"signal", "noise", "grey"} << "white";
        // The level of noise is its RMS, and its peaks lie well above that. The message must name
        // a highest level that fits, hence the fragment ending in a minus sign.
        QTest::newRow("pink noise at -3 dBFS RMS") << QStringList{"signal", "noise", "pink", "--level", "-3", "--seconds", "2"}
                                                   << "bei höchstens -";
        // Measured before the first byte where the bytes go out at once.
        QTest::newRow("pink noise at -3 dBFS RMS to standard output")
            << QStringList{"signal", "noise", "pink", "--level", "-3", "--seconds", "2", "-o", "-"} << "dBFS passt es";
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QStringList left;
        // The folder starts empty and left receives the names found there afterwards, so even a
        // file opened and then abandoned shows up.
        const Run r = RenderInEmptyFolder(args, left);
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    // The file is the header for its format and the engine's samples; the
    // default name says what it holds.
    void filesAsTheEngineMakesThem_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<SignalSettings>("settings");
        QTest::addColumn<int>("silence");     // frames after a sweep
        QTest::addColumn<QByteArray>("note"); // a sweep's description
        // One variable serves all rows: streaming it into a row stores a copy. It is reset before
        // each further row so that no field carries over from the one before.
        SignalSettings s;
        s.kind = Kind::Sine;
        s.frequency = D("997.5");
        s.bits = 16;
        s.seconds = D("0.25");
        QTest::newRow("sine, 16 bits") << QStringList{"signal", "sine", "997.5", "--bits", "16", "--seconds", "0.25"}
                                       << "sine-997.5hz.wav" << s << 0 << QByteArray();
        s = SignalSettings{};
        s.kind = Kind::ExpSweep;
        s.f1 = D("20");
        s.f2 = D("20000");
        s.channels = 1;
        s.rate = 44100;
        s.fadeMs = D("10");
        s.level = D("-6");
        // No --silence is given, yet 44100 frames are expected: a sweep gets 1000 ms by default,
        // which is 44100 frames at this rate.
        QTest::newRow("sweep, mono 24 bits at 44.1 kHz")
            << QStringList{"signal", "sweep", "20", "20000", "--channels", "1", "--rate", "44100", "--fade", "10", "--level", "-6"}
            << "sweep-20-20000hz.wav" << s << 44100
            << QByteArray("quenlo sweep: exponential f1=20 f2=20000 seconds=1 fade_ms=10 silence_ms=1000");
        // A short sweep fades over a quarter of its length by default.
        s = SignalSettings{};
        s.kind = Kind::LinearSweep;
        s.f1 = D("1000");
        s.f2 = D("100");
        s.seconds = D("0.1");
        s.fadeMs = D("25");
        // 2.5 ms * 48 frames per ms = 120 frames. The length is typed with a decimal comma, and
        // the description must still say 0.1.
        QTest::newRow("short linear sweep down, silence of 2.5 ms")
            << QStringList{"signal", "sweep", "1000", "100", "--linear", "--seconds", "0,1", "--silence", "2.5"}
            << "sweep-1000-100hz.wav" << s << 120
            << QByteArray("quenlo sweep: linear f1=1000 f2=100 seconds=0.1 fade_ms=25 silence_ms=2.5");
        s = SignalSettings{};
        s.kind = Kind::Channels;
        s.bits = 32;
        s.seconds = D("2");
        QTest::newRow("channels, float") << QStringList{"signal", "channels", "--bits", "32", "--seconds", "2"} << "channels.wav" << s << 0 << QByteArray();
        s = SignalSettings{};
        s.kind = Kind::PinkNoise;
        // The command line has no --level: -20 is what the command must choose for noise by
        // itself.
        s.level = D("-20");
        s.seed = 9;
        s.dither = true;
        s.bits = 16;
        QTest::newRow("pink noise, dithered") << QStringList{"signal", "noise", "pink", "--seed", "9", "--dither", "--bits", "16"}
                                              << "noise-pink.wav" << s << 0 << QByteArray();
        s = SignalSettings{};
        s.kind = Kind::WhiteNoise;
        s.level = D("-20");
        s.fadeMs = D("100");
        s.seed = 3;
        QTest::newRow("white noise with fades") << QStringList{"signal", "noise", "white", "--fade", "100", "--seed", "3"}
                                                << "noise-white.wav" << s << 0 << QByteArray();
        s = SignalSettings{};
        s.kind = Kind::Sine;
        s.frequency = D("1000");
        s.dither = true;
        s.seed = 7;
        // --seed is accepted for a sine here because the dither draws on it; without --dither,
        // badArguments expects it to be refused.
        QTest::newRow("sine, dithered with a seed") << QStringList{"signal", "sine", "1000", "--dither", "--seed", "7"}
                                                    << "sine-1000hz.wav" << s << 0 << QByteArray();
        s = SignalSettings{};
        s.kind = Kind::Polarity;
        QTest::newRow("polarity") << QStringList{"signal", "polarity"} << "polarity.wav" << s << 0 << QByteArray();
        // Long enough (more than a million frames) for the threads: the
        // noise's filter on a worker, the sine on several, the blocks
        // written in order all the same.
        s = SignalSettings{};
        s.kind = Kind::PinkNoise;
        s.level = D("-20");
        s.rate = 192000;
        // 5.5 * 192000 = 1056000 frames, just over the million. One channel of 16 bits keeps the
        // file to about 2 MB.
        s.seconds = D("5.5");
        s.channels = 1;
        s.bits = 16;
        QTest::newRow("pink noise on two threads")
            << QStringList{"signal", "noise", "pink", "--rate", "192000", "--seconds", "5.5", "--channels", "1", "--bits", "16"}
            << "noise-pink.wav" << s << 0 << QByteArray();
        s = SignalSettings{};
        s.kind = Kind::Sine;
        s.frequency = D("997.5");
        s.rate = 192000;
        s.seconds = D("5.5");
        s.channels = 1;
        s.bits = 16;
        QTest::newRow("sine on the workers")
            << QStringList{"signal", "sine", "997.5", "--rate", "192000", "--seconds", "5.5", "--channels", "1", "--bits", "16"}
            << "sine-997.5hz.wav" << s << 0 << QByteArray();
    }
    void filesAsTheEngineMakesThem()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(SignalSettings, settings);
        QFETCH(int, silence);
        QFETCH(QByteArray, note);
        // Zero bytes are silence in 16 and 24 bit integers and in floats alike, so one fill serves
        // every format. For the mono sweep that is 44100 * 1 * 3 = 132300 bytes.
        const QByteArray samples = Samples(settings) + QByteArray(silence * settings.channels * BytesPerSample(settings), '\0');
        const int64_t frames = FrameCount(settings) + silence;
        QByteArray wav = Header(settings, frames, Container::Wav, note.isEmpty() ? QByteArray() : InfoChunk(note)) + samples;
        // RIFF pads a chunk of odd size with a byte its size field doesn't count. With one or two
        // channels this needs mono, 24 bits and an odd number of frames.
        if (samples.size() % 2)
            wav += '\0';

        QTemporaryDir dir;
        const QString here = QDir::currentPath();
        // The default name is relative, so the command has to run inside the temporary folder. The
        // old folder is restored before the first check, because a failing QCOMPARE returns at
        // once and would leave later tests in a deleted folder.
        QDir::setCurrent(dir.path());
        const Run byDefault = Render(args);
        QDir::setCurrent(here);
        QCOMPARE(byDefault.status, 0);
        QVERIFY(ReadWholeFile(dir.filePath(name)) == wav);

        // The ending counts in capitals too. A raw file is the bare samples: no header, no
        // description, no pad byte.
        QCOMPARE(Render(args + QStringList{"-o", dir.filePath("x.RAW")}).status, 0);
        QVERIFY(ReadWholeFile(dir.filePath("x.RAW")) == samples);
        // Standard output must carry the same bytes as the file, header sizes included, although a
        // pipe can't be rewound to fill them in afterwards.
        const Run out = Render(args + QStringList{"-o", "-"});
        QCOMPARE(out.status, 0);
        QVERIFY(out.out == wav);
    }

    // --channel puts the engine's mono signal in one channel, the other
    // silent; --uncorrelated gives each channel a noise of its own (the
    // right one the next seed's).
    void channelsOfTheirOwn_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<SignalSettings>("mono");
        QTest::addColumn<int>("only"); // -1: both, from their own seeds
        SignalSettings s;
        s.kind = Kind::Sine;
        // No frequency is set: the row relies on the settings' default being the 1000 Hz of the
        // command line.
        s.channels = 1;
        s.bits = 16;
        QTest::newRow("sine on the left") << QStringList{"signal", "sine", "1000", "--bits", "16", "--channel", "left"} << s << 0;
        s = SignalSettings{};
        s.kind = Kind::PinkNoise;
        s.level = D("-20");
        s.channels = 1;
        s.dither = true;
        QTest::newRow("dithered pink noise on the right")
            << QStringList{"signal", "noise", "pink", "--dither", "--channel", "right"} << s << 1;
        s = SignalSettings{};
        s.kind = Kind::WhiteNoise;
        s.level = D("-20");
        s.channels = 1;
        s.seed = 5;
        s.bits = 32;
        QTest::newRow("white noise, uncorrelated") << QStringList{"signal", "noise", "white", "--uncorrelated", "--seed", "5", "--bits", "32"}
                                                   << s << -1;
    }
    // Takes the two-channel output apart sample by sample and compares each side with a mono
    // rendering by the engine, or with silence.
    void channelsOfTheirOwn()
    {
        QFETCH(QStringList, args);
        QFETCH(SignalSettings, mono);
        QFETCH(int, only);
        const Run r = Render(args + QStringList{"-o", "-"});
        QCOMPARE(r.status, 0);
        // Only the header is made from the stereo settings; the expected samples come from the
        // mono ones.
        SignalSettings stereo = mono;
        stereo.channels = 2;
        const int64_t frames = FrameCount(mono);
        const QByteArray header = Header(stereo, frames, Container::Wav);
        // The offsets below count from the end of this header, so it has to match before they mean
        // anything.
        QVERIFY(r.out.startsWith(header));
        const int b = BytesPerSample(mono);
        SignalSettings next = mono;
        // With --seed 5 the left channel is the noise of seed 5 and the right that of seed 6.
        next.seed = mono.seed + 1;
        const QByteArray left = Samples(mono), right = only < 0 ? Samples(next) : left;
        // One sample of zeros. The unused channel must be exactly zero even where the signal is
        // dithered.
        const QByteArray silent(b, '\0');
        for (int64_t i = 0; i < frames; ++i) {
            // Samples are interleaved, left first. With floats b is 4, so frame 3 has its left
            // sample 24 bytes after the header and its right one at 28. Past the end mid() returns
            // fewer bytes, so output cut short counts as a difference.
            const QByteArray l = r.out.mid(header.size() + i * 2 * b, b), rr = r.out.mid(header.size() + i * 2 * b + b, b);
            if (l != (only == 1 ? silent : left.mid(i * b, b)) || rr != (only == 0 ? silent : right.mid(i * b, b)))
                QFAIL(qPrintable(QString("frame %1 differs").arg(i)));
        }
    }

    // Pink noise in a band, as loudspeaker levels are set: its RMS the level
    // exactly (outside the fades), its power in the band, an octave beyond
    // it more than 30 dB down.
    void pinkNoiseInABand()
    {
        // Float samples avoid the rounding to 16 or 24 bits, which matters for the narrow
        // tolerance on the RMS below. Without --level the noise is expected at -20 dBFS.
        const Run r = Render({"signal", "noise", "pink", "--from", "500", "--to", "2000", "--seconds", "4", "--fade", "50",
                              "--bits", "32", "--channels", "1", "-o", "-"});
        QCOMPARE(r.status, 0);
        // 50 ms at 48000 Hz are 2400 frames, faded at each end of the 192000.
        const int frames = 4 * 48000, fade = 2400;
        std::vector<float> x(frames);
        // The samples start 8 bytes after the "data" id: four for the id, four for the chunk's
        // size. Copying them out avoids reading floats from an address that may not be aligned for
        // them.
        std::memcpy(x.data(), r.out.constData() + r.out.indexOf("data") + 8, sizeof(float) * frames);
        double sum = 0;
        for (int i = fade; i < frames - fade; ++i)
            sum += double(x[size_t(i)]) * double(x[size_t(i)]);
        // Ten times the logarithm of the mean square is the RMS in dB. At -20 dBFS the mean square
        // is 0.01, so adding 20 must leave almost nothing.
        QVERIFY(std::fabs(10 * std::log10(sum / (frames - 2 * fade)) + 20) < 1e-6);
        // 2^18 = 262144 is the next power of two above 192000 frames; the rest stays zero. One bin
        // is then about 0.18 Hz wide.
        std::vector<std::complex<double>> spectrum(1 << 18);
        for (int i = 0; i < frames; ++i)
            spectrum[size_t(i)] = x[size_t(i)];
        fft::Transform(spectrum, false);
        double in = 0, outside = 0, all = 0;
        // Bin 0 is the constant part and is left out. The upper half mirrors the lower for real
        // input, so summing it would change none of the ratios.
        for (size_t k = 1; k < spectrum.size() / 2; ++k) {
            const double f = double(k) * 48000 / double(spectrum.size()), p = std::norm(spectrum[k]);
            all += p;
            in += f >= 500 && f <= 2000 ? p : 0;
            // 250 and 4000 Hz lie an octave beyond the band's edges. Power between there and the
            // band counts in neither sum, only in the total, which leaves the filter room for its
            // slopes.
            outside += f < 250 || f > 4000 ? p : 0;
        }
        QVERIFY2(in / all > 0.8, qPrintable(QString::number(in / all)));
        // -30 dB means less than a thousandth of the whole power.
        QVERIFY2(10 * std::log10(outside / all) < -30, qPrintable(QString::number(10 * std::log10(outside / all))));
    }

    // --inverse writes the engine's inverse filter beside the sweep: mono float.
    void inverseFilterFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("inverse.wav");
        QCOMPARE(Render({"signal", "sweep", "50", "5000", "--seconds", "0.5", "--inverse", file, "-o", dir.filePath("s.wav")}).status, 0);
        SignalSettings s;
        s.kind = Kind::ExpSweep;
        s.f1 = D("50");
        s.f2 = D("5000");
        s.seconds = D("0.5");
        // A quarter of this sweep would be 125 ms, so the plain default applies here, unlike in
        // the 0.1 s sweep above, which fades over 25 ms.
        s.fadeMs = D("50"); // the sweep's default
        InverseFilter f(s);
        // 0.5 s * 48000 = 24000 frames of 4 bytes: the filter is as long as the sweep without the
        // silence that follows it.
        QByteArray samples(24000 * 4, '\0');
        f.render(0, 24000, reinterpret_cast<float *>(samples.data()));
        // The filter is computed from the sweep's own settings; the changed copy only describes
        // the file's format to Header. No description chunk is expected in this file.
        SignalSettings mono = s;
        mono.channels = 1;
        mono.bits = 32;
        QVERIFY(ReadWholeFile(file) == Header(mono, 24000, Container::Wav) + samples);
    }

    // --play hands the signal over at its own rate, channels and encoding,
    // at the level in the file; one that could not be heard gives status 1.
    void playsAtTheSignalsFormat()
    {
        RenderIo io;
        // Playback goes to the recording output, so the test needs no sound device. The callback
        // captures this test object, which outlives io.
        io.audio = [this]() -> AudioOutput * { return &output; };
        QTemporaryDir dir;
        const QString file = dir.filePath("s.wav");
        QCOMPARE(Render({"signal", "sine", "440", "--rate", "96000", "--channels", "1", "--seconds", "2", "--play", "-o", file}, io).status, 0);
        QVERIFY(!output.pcm.empty());
        QByteArray played;
        // The sound may arrive in several pieces; each must have the right format, and joined in
        // order they must give the file's samples.
        for (const RecordedPcm &p : output.pcm) {
            QCOMPARE(p.format, (PcmFormat{96000, 1, PcmEncoding::S24}));
            QCOMPARE(p.left, uint16_t(65535));
            played += p.frames;
        }
        // endsWith() is also true for an empty array, hence the earlier check that something was
        // recorded. 96000 * 2 * 3 = 576000 bytes is even, so no pad byte follows the samples in
        // the file.
        QVERIFY(ReadWholeFile(file).endsWith(played)); // the header before them
        // Makes the output report that the sound was not played to its end. It is set back before
        // the checks, since a failing one returns at once and would leave it changed for whatever
        // runs next.
        output.whole = false;
        const Run r = Render({"signal", "noise", "white", "--bits", "32", "--play", "-o", file}, io);
        output.whole = true;
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains("played whole"));
        // The records of the first run are still there, so only the last one belongs to this run.
        // With --bits 32 the samples must go out as floats, not converted to 24 bits.
        QCOMPARE(output.pcm.back().format.encoding, PcmEncoding::Float32);
    }
};

// The guiless variant creates a QCoreApplication, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestSignal)
#include "tst_signal.moc"
