// quenlo-render analyse against systems whose answer is known exactly: the
// sweep as signal sweep writes it, passed (here, in the time domain) through
// a delay of a fraction of a sample, a gain, a polarity flip, a peaking
// filter, an echo, a memoryless polynomial and noise; and the input it must
// refuse, writing nothing.

#include "analysis/wavreader.h"
#include "kit/fixtures.h"
#include "kit/renderrun.h"
#include "sound/measuring.h"
#include "testsignal/wavformat.h"

#include "kit/systems.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>

namespace {

constexpr int32_t kRate = 48000;
constexpr double kF1 = 20, kF2 = 20000;

using System = std::function<std::vector<double>(const std::vector<double> &)>;

std::vector<double> ReadMono(const QString &path, int channel = 0)
{
    analysis::WavReader reader(path.toStdString());
    std::vector<double> samples(size_t(reader.info().frames));
    reader.readChannel(channel, samples.data());
    return samples;
}

void WriteFloats(const QString &path, const std::vector<std::vector<double>> &channels)
{
    const size_t frames = channels[0].size();
    std::string bytes = testsignal::FileHeader({kRate, int(channels.size()), 32}, int64_t(frames), testsignal::Container::Wav);
    for (size_t i = 0; i < frames; ++i)
        for (const auto &c : channels) {
            const float v = float(c[i]);
            bytes.append(reinterpret_cast<const char *>(&v), 4);
        }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

// A peaking filter (the audio EQ cookbook's): its coefficients, and its
// response at f.
struct Peaking {
    double b[3], a[3];
    Peaking(double f0, double q, double db)
    {
        const double A = std::pow(10.0, db / 40), w = 2 * M_PI * f0 / kRate, alpha = std::sin(w) / (2 * q);
        b[0] = 1 + alpha * A, b[1] = -2 * std::cos(w), b[2] = 1 - alpha * A;
        a[0] = 1 + alpha / A, a[1] = -2 * std::cos(w), a[2] = 1 - alpha / A;
    }
    std::vector<double> operator()(const std::vector<double> &x) const
    {
        std::vector<double> y(x.size());
        for (size_t n = 0; n < x.size(); ++n) {
            double v = b[0] * x[n];
            if (n >= 1)
                v += b[1] * x[n - 1] - a[1] * y[n - 1];
            if (n >= 2)
                v += b[2] * x[n - 2] - a[2] * y[n - 2];
            y[n] = v / a[0];
        }
        return y;
    }
    std::complex<double> at(double f) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / kRate), z2 = z1 * z1;
        return (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
    }
};

// The analysis's lines "name: value".
QMap<QString, QString> Fields(const QByteArray &out)
{
    QMap<QString, QString> fields;
    for (const QString &line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts))
        fields.insert(line.section(": ", 0, 0), line.section(": ", 1));
    return fields;
}

QList<QStringList> Csv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        rows.append(line.split(','));
    return rows;
}

// A sound server whose way from the output to the input is known: a delay,
// and, as asked, a dropout, clipping or nothing at all.
class FakeMeasuring : public MeasuringDevice {
public:
    QString mode = "clean";
    int delay = 333; // frames from the playback's start to the recording
    SoundDevices devices() override { return {}; }
    MeasureResult playAndRecord(const MeasureRequest &request, const std::atomic<bool> *) override
    {
        MeasureResult r;
        if (mode == "no server") {
            r.german = "Kein Tonserver erreichbar";
            r.english = "no sound server answers";
            return r;
        }
        r.ok = true;
        r.playbackStart = 1000; // recorded before the playback started
        r.recorded.assign(size_t(r.playbackStart + delay), 0.0f);
        for (float v : request.play)
            r.recorded.push_back(mode == "silent" ? 0.0f : mode == "clipped" ? std::clamp(8 * v, -1.0f, 1.0f) : 0.5f * v);
        r.recorded.insert(r.recorded.end(), size_t(request.tailFrames), 0.0f);
        if (mode == "dropout") // a quantum of the server's, 1024 frames, lost in the middle of the sweep
            std::fill_n(r.recorded.begin() + std::ptrdiff_t(r.recorded.size() / 2), 1024, 0.0f);
        return r;
    }
};

} // namespace

class TestAnalyse : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString sweepFile;
    std::vector<double> sweep; // as written: 2 s of sweep with its fades, 1 s of silence

    QString path(const QString &name) const { return dir.filePath(name); }

    Run analyse(const std::vector<std::vector<double>> &recording, const QStringList &more = {})
    {
        WriteFloats(path("rec.wav"), recording);
        return Render(QStringList{"analyse", path("rec.wav"), "--sweep", sweepFile, "-o", path("m")} + more);
    }

private slots:
    void initTestCase()
    {
        sweepFile = path("sweep.wav");
        const Run r = Render({"signal", "sweep", "20", "20000", "--seconds", "2", "--channels", "1", "--bits", "32", "-o", sweepFile});
        QCOMPARE(r.status, 0);
        sweep = ReadMono(sweepFile);
        QCOMPARE(sweep.size(), size_t(3 * kRate));
    }

    // Level within 0.1 dB of the system's own from 2·F1 to F2/1.2, phase
    // (the latency taken out) within a few degrees below 5 kHz, the latency
    // within a sample, the polarity right.
    void knownSystems_data()
    {
        QTest::addColumn<double>("delay"); // samples
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("peakDb"); // a peaking filter at 1 kHz, Q 2 (0: none)
        QTest::addColumn<double>("noiseDb");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("the sweep itself") << 0.0 << 1.0 << 0.0 << -400.0 << QStringList{};
        QTest::newRow("12.34 ms, half, inverted, noise at -80 dBFS") << 12.34e-3 * kRate << -0.5 << 0.0 << -80.0 << QStringList{};
        QTest::newRow("peaking filter +6 dB, 3.25 samples, noise") << 3.25 << 0.5 << 6.0 << -80.0 << QStringList{};
        QTest::newRow("peaking filter -9 dB, inverted, 250.5 samples") << 250.5 << -1.0 << -9.0 << -80.0 << QStringList{};
        QTest::newRow("a flat system smoothed over 1/3 octave") << 100.0 << 0.25 << 0.0 << -80.0 << QStringList{"--smoothing", "1/3"};
    }
    void knownSystems()
    {
        QFETCH(double, delay);
        QFETCH(double, gain);
        QFETCH(double, peakDb);
        QFETCH(double, noiseDb);
        QFETCH(QStringList, options);
        const Peaking filter(1000, 2, peakDb);
        std::vector<double> recording = Delayed(peakDb != 0 ? filter(sweep) : sweep, delay);
        std::mt19937_64 random(11);
        std::normal_distribution<double> noise(0.0, std::pow(10.0, noiseDb / 20));
        for (double &v : recording)
            v = gain * v + noise(random);

        const Run r = analyse({recording}, options);
        QCOMPARE(r.status, 0);
        const auto fields = Fields(r.out);
        QVERIFY2(std::fabs(fields["latency_ms"].toDouble() * kRate / 1000 - delay) <= 1, r.out.constData());
        QCOMPARE(fields["polarity"], gain < 0 ? "inverted" : "normal");
        QCOMPARE(fields["clipped"], "no");
        QVERIFY2(fields["snr_db"].toDouble() > 40, r.out.constData());

        const QList<QStringList> rows = Csv(path("m-response.csv"));
        QCOMPARE(rows.value(0), (QStringList{"frequency_hz", "level_db", "phase_deg"}));
        QCOMPARE(rows.size(), 1 + int(std::floor(48 * std::log2(kF2 / kF1) + 1e-9)) + 1);
        double worstLevel = 0, worstPhase = 0;
        for (const QStringList &row : rows.mid(1)) {
            const double f = row[0].toDouble();
            if (f < 2 * kF1 || f > kF2 / 1.2)
                continue;
            const std::complex<double> expected = gain * (peakDb != 0 ? filter.at(f) : 1.0);
            worstLevel = std::max(worstLevel, std::fabs(row[1].toDouble() - 20 * std::log10(std::abs(expected))));
            if (f < 5000) {
                const double turn = std::remainder(row[2].toDouble() - std::arg(expected) * 180 / M_PI, 360.0);
                worstPhase = std::max(worstPhase, std::fabs(turn));
            }
        }
        QVERIFY2(worstLevel <= 0.1, qPrintable(QString("level off by %1 dB").arg(worstLevel)));
        QVERIFY2(worstPhase <= 5, qPrintable(QString("phase off by %1 degrees").arg(worstPhase)));

        // The impulse response: at the latency, its height the gain (for a
        // whole number of samples and no filter), its sign the polarity.
        const std::vector<double> ir = ReadMono(path("m-ir.wav"));
        const auto at = size_t(std::lround(delay));
        QVERIFY(ir.size() >= size_t(kRate));
        if (delay == std::floor(delay) && peakDb == 0)
            QVERIFY2(std::fabs(ir[at] / gain - 1) < 2e-3, qPrintable(QString::number(ir[at])));
        QCOMPARE(ir[at] < 0, gain < 0);
    }

    // x + a2·x² + a3·x³ on a sine of amplitude A gives a second harmonic of
    // a2·A/2 and a third of a3·A²/4 over the fundamental's A·(1 + 3·a3·A²/4).
    // The sweep stops at 7 kHz, so that the third harmonic does not alias.
    void harmonicsOfAPolynomial()
    {
        const double f2 = 7000, a2 = 0.05, a3 = 0.1, A = std::pow(10.0, -3.0 / 20);
        const QString sweep7 = path("sweep7.wav");
        QCOMPARE(Render({"signal", "sweep", "20", "7000", "--seconds", "3", "--channels", "1", "--bits", "32", "-o", sweep7}).status, 0);
        std::vector<double> recording = ReadMono(sweep7);
        std::mt19937_64 random(5);
        std::normal_distribution<double> noise(0.0, 1e-5);
        for (double &v : recording)
            v = v + a2 * v * v + a3 * v * v * v + noise(random);
        WriteFloats(path("rec.wav"), {recording});
        QCOMPARE(Render({"analyse", path("rec.wav"), "--sweep", sweep7, "-o", path("m")}).status, 0);
        const double fundamental = 1 + 3 * a3 * A * A / 4;
        const double expected[2] = {20 * std::log10(a2 * A / 2 / fundamental), 20 * std::log10(a3 * A * A / 4 / fundamental)};
        const QList<QStringList> rows = Csv(path("m-distortion.csv"));
        QCOMPARE(rows.value(0), (QStringList{"frequency_hz", "h2_db", "h3_db", "h4_db", "h5_db", "thd_percent"}));
        for (int k = 2; k <= 3; ++k) {
            int checked = 0, inRange = 0;
            double worst = 0;
            for (const QStringList &row : rows.mid(1)) {
                const double f = row[0].toDouble();
                if (f < 2 * kF1 || k * f > f2 / 1.2)
                    continue;
                ++inRange;
                if (row[k - 1].isEmpty())
                    continue;
                ++checked;
                worst = std::max(worst, std::fabs(row[k - 1].toDouble() - expected[k - 2]));
            }
            QVERIFY2(worst <= 1, qPrintable(QString("H%1 off by %2 dB").arg(k).arg(worst)));
            QVERIFY2(checked >= inRange * 9 / 10, qPrintable(QString("H%1 on %2 of %3 points").arg(k).arg(checked).arg(inRange)));
        }
        for (const QStringList &row : rows.mid(1)) {
            const double f = row[0].toDouble();
            // A harmonic above F2 is left empty: H2 of 4 kHz would be 8 kHz.
            if (2 * f > f2)
                QVERIFY(row[1].isEmpty() && row[5].isEmpty());
            // THD: the harmonics found, over the fundamental.
            if (!row[1].isEmpty() && !row[2].isEmpty() && row[3].isEmpty() && row[4].isEmpty()) {
                const double thd = 100 * std::hypot(std::pow(10.0, row[1].toDouble() / 20), std::pow(10.0, row[2].toDouble() / 20));
                QVERIFY2(std::fabs(row[5].toDouble() / thd - 1) < 1e-3, qPrintable(row.join(',')));
            }
        }
    }

    // An echo 10 ms after the sound at half its level: the whole response
    // ripples by ±3.5 dB, gated at 5 ms it is flat where 5 ms resolves.
    void gatedResponseLeavesTheEchoOut()
    {
        std::vector<double> recording = sweep;
        const size_t echo = 480;
        for (size_t i = recording.size(); i-- > echo;)
            recording[i] += 0.5 * sweep[i - echo];
        auto ripple = [&](const QStringList &options) {
            analyse({recording}, options);
            double low = 1e9, high = -1e9;
            for (const QStringList &row : Csv(path("m-response.csv")).mid(1))
                if (row[0].toDouble() >= 1000 && row[0].toDouble() <= kF2 / 1.2) {
                    low = std::min(low, row[1].toDouble());
                    high = std::max(high, row[1].toDouble());
                }
            return high - low;
        };
        QVERIFY(ripple({}) > 6);
        const double gated = ripple({"--window", "5"});
        QVERIFY2(gated < 1, qPrintable(QString::number(gated)));
    }

    // --plot: a PNG that a PNG reader (Qt's, libpng's) takes, the response
    // drawn in blue along its level.
    void plotAsPng()
    {
        const Run r = analyse({sweep}, {"--plot", path("plot.png")});
        QCOMPARE(r.status, 0);
        const QImage image(path("plot.png"));
        QCOMPARE(image.size(), QSize(900, 540));
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                blue += image.pixel(x, y) == qRgb(20, 80, 200);
        QVERIFY2(blue > 2000, qPrintable(QString::number(blue))); // a line three pixels thick, across the plot
    }

    // Each channel its own latency and polarity, its own files; one WAV
    // file of responses with a channel each.
    void channelsEachTheirOwn()
    {
        const std::vector<double> left = Delayed(sweep, 48);
        std::vector<double> right = Delayed(sweep, 96);
        for (double &v : right)
            v = -v;
        const Run r = analyse({left, right});
        QCOMPARE(r.status, 0);
        const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), "channel: 1");
        QCOMPARE(lines.value(1), "latency_ms: 1.0000");
        QCOMPARE(lines.value(2), "polarity: normal");
        QCOMPARE(lines.value(6), "channel: 2");
        QCOMPARE(lines.value(7), "latency_ms: 2.0000");
        QCOMPARE(lines.value(8), "polarity: inverted");
        for (const char *name : {"m-1-response.csv", "m-2-response.csv", "m-1-distortion.csv", "m-2-distortion.csv"})
            QVERIFY2(Csv(path(name)).size() > 400, name);
        QVERIFY(std::fabs(ReadMono(path("m-ir.wav"), 1)[96] + 1) < 2e-3);
    }

    // measure's own checks, through a server whose answer is known: the
    // latency counted from the playback's start; a dropout, clipping, a
    // recording without the sweep and no server refused, saying what to
    // change, nothing written.
    void measureThroughAKnownServer_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("clean") << "clean" << 0 << "latency_ms: 6.9375";
        QTest::newRow("a dropout") << "dropout" << 1 << "Aussetzer";
        QTest::newRow("clipped") << "clipped" << 1 << "übersteuert; den Pegel senken";
        QTest::newRow("nothing arrived") << "silent" << 1 << "kam nicht an";
        QTest::newRow("no server") << "no server" << 1 << "Kein Tonserver";
    }
    void measureThroughAKnownServer()
    {
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(QString, says);
        FakeMeasuring server;
        server.mode = mode;
        RenderIo io;
        io.measuring = [&server]() -> MeasuringDevice * { return &server; };
        QStringList left;
        const QString here = QDir::currentPath();
        QTemporaryDir empty;
        QDir::setCurrent(empty.path());
        const Run r = Render({"measure", "--seconds", "2"}, io);
        left = QDir(empty.path()).entryList(QDir::Files);
        QDir::setCurrent(here);
        QCOMPARE(r.status, status);
        QVERIFY2(QString::fromUtf8(r.out + r.err).contains(says), (r.out + r.err).constData());
        if (status == 0)
            QCOMPARE(left, (QStringList{"messung-distortion.csv", "messung-ir.wav", "messung-recording.wav",
                                        "messung-response.csv", "messung-sweep.wav"}));
        else
            QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("recording"); // what the file holds
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("says");
        QTest::newRow("not a WAV") << "text" << QStringList{} << "keine WAV-Datei";
        QTest::newRow("another rate") << "44100" << QStringList{} << "dieselbe Abtastrate";
        QTest::newRow("silence") << "silence" << QStringList{} << "still";
        QTest::newRow("noise, no sweep in it") << "noise" << QStringList{} << "nicht zu finden";
        QTest::newRow("shorter than the sweep") << "short" << QStringList{} << "kürzer als der Sweep";
        QTest::newRow("a sweep that does not say so") << "sweep" << QStringList{"--sweep", "plain.wav"} << "--from und --to";
        QTest::newRow("a linear sweep") << "sweep" << QStringList{"--sweep", "linear.wav"} << "linearer Sweep";
        QTest::newRow("a silent sweep") << "sweep" << QStringList{"--sweep", "quiet.wav", "--from", "20", "--to", "20000"} << "still, kein Sweep";
        QTest::newRow("a falling sweep") << "sweep" << QStringList{"--from", "20000", "--to", "20"} << "aufwärts";
        QTest::newRow("from above half the rate") << "sweep" << QStringList{"--from", "30000"} << "halben Abtastrate";
        QTest::newRow("unknown smoothing") << "sweep" << QStringList{"--smoothing", "1/5"} << "1/48, 1/24";
        QTest::newRow("window of 0 ms") << "sweep" << QStringList{"--window", "0"} << "über 0";
        QTest::newRow("results over the recording") << "sweep" << QStringList{"-o", "x"} << "eine der Eingaben";
        QTest::newRow("a plot that is no PNG") << "sweep" << QStringList{"--plot", "plot.txt"} << "nur PNG-Dateien";
        QTest::newRow("no sweep given") << "sweep" << QStringList{"--sweep"} << "braucht --sweep";
    }
    void badInput()
    {
        QFETCH(QString, recording);
        QFETCH(QStringList, options);
        QFETCH(QString, says);
        QTemporaryDir here;
        const QString rec = here.filePath(recording == "sweep" ? "x-ir.wav" : "rec.wav");
        // The files in the folder: the sweep, others that are no measurement's sweep, and the recording.
        QFile::copy(sweepFile, here.filePath("sweep.wav"));
        Render({"signal", "sweep", "20", "20000", "--seconds", "2", "--linear", "--channels", "1", "-o", here.filePath("linear.wav")});
        WriteFloats(here.filePath("plain.wav"), {sweep});
        WriteFloats(here.filePath("quiet.wav"), {std::vector<double>(sweep.size(), 0.0)});
        if (recording == "text") {
            QFile f(rec);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("frequency_hz,level_db\n");
        } else if (recording == "44100") {
            std::string bytes = testsignal::FileHeader({44100, 1, 32}, 1000, testsignal::Container::Wav) + std::string(4000, '\0');
            QFile f(rec);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes.data(), qint64(bytes.size()));
        } else if (recording == "silence") {
            WriteFloats(rec, {std::vector<double>(sweep.size(), 0.0)});
        } else if (recording == "noise") {
            std::mt19937_64 random(3);
            std::normal_distribution<double> noise(0.0, 0.1);
            std::vector<double> n(sweep.size());
            for (double &v : n)
                v = noise(random);
            WriteFloats(rec, {n});
        } else if (recording == "short") {
            WriteFloats(rec, {std::vector<double>(sweep.begin(), sweep.begin() + kRate)});
        } else {
            WriteFloats(rec, {sweep});
        }
        QStringList args{"analyse", rec};
        if (!options.contains("--sweep"))
            args << "--sweep" << here.filePath("sweep.wav");
        for (const QString &o : options)
            args << (o.endsWith(".wav") ? here.filePath(o) : o == "x" ? here.filePath("x") : o);
        if (options == QStringList{"--sweep"})
            args = QStringList{"analyse", rec};
        const QStringList before = QDir(here.path()).entryList(QDir::Files);
        const QByteArray recorded = ReadWholeFile(rec);
        const Run r = Render(args);
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(QDir(here.path()).entryList(QDir::Files), before);
        QCOMPARE(ReadWholeFile(rec), recorded);
    }
};

QTEST_APPLESS_MAIN(TestAnalyse)
#include "tst_analyse.moc"
