#include "render/render.h"

#include "generator/frequencyscale.h"
#include "generator/synthesis.h"
#include "generator/tone.h"
#include "pitchgrid/pitchtable.h"
#include "pitchgrid/unit2wave.h"
#include "platform/errors.h"
#include "platform/safefile.h"
#include "sound/audiooutput.h"
#include "sound/volume.h"
#include "sound/waveimage.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>

const char *const kRenderHelp =
    "Aufruf / usage:\n"
    "  quenlo-render tone  [--shape FORM] [--weights P1,...,P6] [--frequency HZ | --position POS]\n"
    "                      [--length HUNDERTSTEL] [-o DATEI] [--play [--amplitude PROZENT]]\n"
    "  quenlo-render chord HZ[,HZ...] [--shape FORM] [--weights ...] [--length HUNDERTSTEL] [-o DATEI] [--play]\n"
    "  quenlo-render speakertest [-o DATEI] [--play]\n"
    "  quenlo-render grid  HZ [--length MILLISEKUNDEN] [-o DATEI] [--play [--volume PROZENT]]\n"
    "  quenlo-render sweep (--position POS | --frequency HZ) --step HZ --count N [--shape FORM]\n"
    "                      [--weights ...] [--length HUNDERTSTEL] [-o DATEI] [--play]\n"
    "  quenlo-render table [--mode MODUS] [--reference HZ] [--csv] [-o DATEI]\n"
    "  quenlo-render --help | --version\n"
    "\n"
    "FORM: sinus, saegezahn, rechteck, orgel, extrem (Obertöne: --weights, sechs Prozentwerte).\n"
    "Töne wie im Tongenerator-Fenster (Frequenz in ganzen Hz 1..25000 oder Reglerstellung 0..10000,\n"
    "Länge in Hundertstelsekunden 0..1000); grid wie im Fenster \"Tonhöhe bestimmen\" (Frequenz mit\n"
    "Punkt oder Komma, Länge in Millisekunden). MODUS: Halbtöne, Viertelstöne, \"Dezimal Halb\",\n"
    "\"Dezimal Viertel\", \"Dezimal  1/20\" (auch halbtoene, viertelstoene, dezimal-halb,\n"
    "dezimal-viertel, dezimal-1/20). -o - schreibt auf die Standardausgabe.\n"
    "\n"
    "Tones as the generator window makes them (whole Hz 1..25000 or slider position 0..10000,\n"
    "length in hundredths of a second 0..1000); grid tones as the pitch-grid window (frequency\n"
    "with point or comma, length in milliseconds); the file is the one the window saves, byte for\n"
    "byte. The default file name is the window's (sinus440hz.wav, test.wav). -o - writes to\n"
    "standard output; --play plays through the sound server as the program does.\n";

namespace {

// A bad argument: German and English in one line, exit status 2.
struct UsageError {
    QString german;
    QString english;
};

[[noreturn]] void Bad(const QString &german, const QString &english) { throw UsageError{german, english}; }

// The parsed command line: the command, its plain arguments and its options.
struct CommandLine {
    QString command;
    QStringList plain;
    QMap<QString, QString> options; // "--play" and "--csv" map to "1"
};

const QStringList kValueOptions{"--shape",  "--weights", "--frequency", "--position", "--length", "--amplitude",
                                "--volume", "--step",    "--count",     "--mode",     "--reference", "-o"};
const QStringList kFlags{"--play", "--csv"};

CommandLine Parse(const QStringList &args)
{
    CommandLine c;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (kValueOptions.contains(a)) {
            if (i + 1 >= args.size())
                Bad(QStringLiteral("%1 braucht einen Wert").arg(a), QStringLiteral("%1 needs a value").arg(a));
            if (c.options.contains(a))
                Bad(QStringLiteral("%1 doppelt angegeben").arg(a), QStringLiteral("%1 given twice").arg(a));
            c.options[a] = args[++i];
        } else if (kFlags.contains(a)) {
            c.options[a] = QStringLiteral("1");
        } else if (a.startsWith(QLatin1String("--")) || (a.startsWith(QLatin1Char('-')) && a.size() > 1 && !a.at(1).isDigit())) {
            Bad(QStringLiteral("Unbekannte Option '%1'").arg(a), QStringLiteral("unknown option '%1'").arg(a));
        } else if (c.command.isEmpty()) {
            c.command = a;
        } else {
            c.plain << a;
        }
    }
    return c;
}

void Only(const CommandLine &c, const QStringList &allowed, int plainArguments)
{
    for (auto it = c.options.cbegin(); it != c.options.cend(); ++it)
        if (!allowed.contains(it.key()))
            Bad(QStringLiteral("%1 gilt nicht für '%2'").arg(it.key(), c.command),
                QStringLiteral("%1 does not apply to '%2'").arg(it.key(), c.command));
    if (c.plain.size() != plainArguments)
        Bad(plainArguments == 0 ? QStringLiteral("Überzähliges Argument '%1'").arg(c.plain.value(0))
                                : QStringLiteral("'%1' braucht genau ein Argument").arg(c.command),
            plainArguments == 0 ? QStringLiteral("unexpected argument '%1'").arg(c.plain.value(0))
                                : QStringLiteral("'%1' needs exactly one argument").arg(c.command));
}

// What a number on the command line is, in German and English.
struct Quantity {
    const char *german;
    const char *english;
};
const Quantity kFrequency{"Frequenz", "frequency"}, kPosition{"Reglerstellung", "slider position"},
    kLength{"Länge", "length"}, kVolume{"Lautstärke", "volume"}, kStep{"Schrittweite", "step width"},
    kCount{"Anzahl", "count"}, kReference{"Kammerton", "reference pitch"}, kWeight{"Oberton", "overtone weight"};

// A whole number in a range, with the program's own conversion text.
int32_t Whole(const QString &text, const Quantity &what, int64_t low, int64_t high)
{
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        Bad(ConversionError(ConversionError::Integer, text).message(),
            QStringLiteral("%1: '%2' is not a whole number").arg(QLatin1String(what.english), text));
    if (v < low || v > high)
        Bad(QStringLiteral("%1 %2 außerhalb von %3..%4").arg(QString::fromUtf8(what.german), text).arg(low).arg(high),
            QStringLiteral("%1 %2 out of range %3..%4").arg(QLatin1String(what.english), text).arg(low).arg(high));
    return v;
}

int32_t WholeOption(const CommandLine &c, const QString &name, const Quantity &what, int64_t low, int64_t high,
                    int32_t fallback)
{
    return c.options.contains(name) ? Whole(c.options[name], what, low, high) : fallback;
}

struct Timbre {
    ShapeButton button = ShapeButton::Sinus;
    Weights weights{};
};

// The shape as its button, and the overtone weights as the window reads them
// from its overtone edits.
Timbre ReadTimbre(const CommandLine &c)
{
    static const QMap<QString, ShapeButton> kShapes{{"sinus", ShapeButton::Sinus},
                                                    {"saegezahn", ShapeButton::Zahn},
                                                    {"sägezahn", ShapeButton::Zahn},
                                                    {"rechteck", ShapeButton::Rechteck},
                                                    {"orgel", ShapeButton::Orgel},
                                                    {"extrem", ShapeButton::Extrem}};
    Timbre t;
    const QString shape = c.options.value(QStringLiteral("--shape"), QStringLiteral("sinus")).toLower();
    if (!kShapes.contains(shape))
        Bad(QStringLiteral("Unbekannte Wellenform '%1'").arg(shape), QStringLiteral("unknown wave shape '%1'").arg(shape));
    t.button = kShapes[shape];
    std::array<QString, 6> percentages;
    if (c.options.contains(QStringLiteral("--weights"))) {
        if (t.button != ShapeButton::Orgel && t.button != ShapeButton::Extrem && c.options.contains(QStringLiteral("--shape")))
            Bad(QStringLiteral("--weights gilt nur für orgel und extrem"), QStringLiteral("--weights applies to orgel and extrem only"));
        if (!c.options.contains(QStringLiteral("--shape")))
            t.button = ShapeButton::Orgel; // overtone weights ask for the overtone shape
        const QStringList parts = c.options[QStringLiteral("--weights")].split(QLatin1Char(','));
        if (parts.size() != 6)
            Bad(QStringLiteral("--weights braucht sechs Prozentwerte"), QStringLiteral("--weights needs six percentages"));
        for (int k = 0; k < 6; ++k) {
            Whole(parts[k], kWeight, INT32_MIN, INT32_MAX);
            percentages[k] = parts[k];
        }
    } else {
        const auto &preset = t.button == ShapeButton::Extrem ? kExtremPercentages : kOrgelPercentages;
        for (int k = 0; k < 6; ++k)
            percentages[k] = QLatin1String(preset[k]);
    }
    if (ShapeOf(t.button) == Shape::Overtone)
        ReadOvertoneWeights(percentages, t.weights); // overflow and division by zero as in the window
    return t;
}

void OnePitch(const CommandLine &c)
{
    if (c.options.contains(QStringLiteral("--position")) && c.options.contains(QStringLiteral("--frequency")))
        Bad(QStringLiteral("--position und --frequency schließen sich aus"),
            QStringLiteral("--position and --frequency exclude each other"));
}

// A generator tone's frequency: whole hertz, or the slider position's.
long double ToneFrequency(const CommandLine &c)
{
    OnePitch(c);
    if (c.options.contains(QStringLiteral("--position")))
        return FrequencyAt(Whole(c.options[QStringLiteral("--position")], kPosition, 0, kScaleMax));
    return Whole(c.options.value(QStringLiteral("--frequency"), QStringLiteral("440")), kFrequency, 1, 25000);
}

// Where the slider stands at a sweep's start: the position, or the frequency's.
int32_t StartPosition(const CommandLine &c)
{
    OnePitch(c);
    if (c.options.contains(QStringLiteral("--position")))
        return Whole(c.options[QStringLiteral("--position")], kPosition, 0, kScaleMax);
    const int32_t f = Whole(c.options.value(QStringLiteral("--frequency"), QStringLiteral("440")), kFrequency, 1, 25000);
    return std::clamp(PositionFor(f), 0, kScaleMax);
}

// Concatenates images into one: the header sized for all their frames.
WaveImage Concatenate(const std::vector<WaveImage> &images, Hundredths total)
{
    WaveImage all = NewWaveImage(total);
    for (const WaveImage &image : images)
        all.appendFramesOf(image);
    return all;
}

class Renderer {
public:
    Renderer(const CommandLine &c, const RenderIo &io) : m_c(c), m_io(io) {}

    int run()
    {
        const QString &cmd = m_c.command;
        if (cmd == QLatin1String("tone"))
            return tone();
        if (cmd == QLatin1String("chord"))
            return chord();
        if (cmd == QLatin1String("speakertest"))
            return speakerTest();
        if (cmd == QLatin1String("grid"))
            return grid();
        if (cmd == QLatin1String("sweep"))
            return sweep();
        if (cmd == QLatin1String("table"))
            return table();
        if (cmd.isEmpty())
            Bad(QStringLiteral("Was soll erzeugt werden? (--help)"), QStringLiteral("nothing to render (--help)"));
        Bad(QStringLiteral("Unbekannter Befehl '%1'").arg(cmd), QStringLiteral("unknown command '%1'").arg(cmd));
    }

private:
    static QStringList soundOptions(QStringList more)
    {
        return more << QStringLiteral("-o") << QStringLiteral("--play") << QStringLiteral("--amplitude");
    }

    Hundredths generatorLength() const
    {
        return static_cast<Hundredths>(WholeOption(m_c, QStringLiteral("--length"), kLength, 0, 1000, 50));
    }

    int tone()
    {
        Only(m_c, soundOptions({"--shape", "--weights", "--frequency", "--position", "--length"}), 0);
        const Timbre t = ReadTimbre(m_c);
        const long double f = ToneFrequency(m_c);
        const WaveImage image = RenderToneImage(ShapeOf(t.button), t.weights, f, generatorLength());
        return deliver(image, ToneFileName(t.button, f), 50);
    }

    int chord()
    {
        Only(m_c, soundOptions({"--shape", "--weights", "--length"}), 1);
        const Timbre t = ReadTimbre(m_c);
        const QStringList parts = m_c.plain[0].split(QLatin1Char(','));
        if (parts.size() > 8)
            Bad(QStringLiteral("Höchstens acht Frequenzen"), QStringLiteral("at most eight frequencies"));
        std::array<long double, 8> f{};
        for (int k = 0; k < parts.size(); ++k)
            f[k] = frequencyText(parts[k], 1, 25000);
        const WaveImage image = RenderChordImage(ShapeOf(t.button), t.weights, generatorLength(), f);
        return deliver(image, QStringLiteral("test.wav"), 100);
    }

    int speakerTest()
    {
        Only(m_c, {"-o", "--play"}, 0);
        // The test selects "Orgel" and plays at full volume.
        std::array<QString, 6> percentages;
        for (int k = 0; k < 6; ++k)
            percentages[k] = QLatin1String(kOrgelPercentages[k]);
        Weights w{};
        ReadOvertoneWeights(percentages, w);
        std::vector<WaveImage> chords;
        Hundredths total = 0;
        for (const TestChord &c : kLoudspeakerChords) {
            chords.push_back(RenderChordImage(Shape::Overtone, w, c.hundredths, c.voices));
            total += c.hundredths;
        }
        return deliver(Concatenate(chords, total), QStringLiteral("lautsprechertest.wav"), 100);
    }

    int grid()
    {
        Only(m_c, {"-o", "--play", "--length", "--volume"}, 1);
        // The length field's milliseconds, divided as the window divides them.
        const Milliseconds ms = WholeOption(m_c, QStringLiteral("--length"), kLength, 0, INT32_MAX, 1000);
        const long double f = StrToFloat(QString(m_c.plain[0]).replace(QLatin1Char(','), QLatin1Char('.')));
        if (f > 22001)
            Bad(QStringLiteral("Frequenz zu hoch"), QStringLiteral("frequency too high (above 22001 Hz)"));
        std::array<double, 8> voices;
        voices.fill(static_cast<double>(f));
        const WaveImage image = RenderGridChord(static_cast<Hundredths>(ms / 10), voices);
        QString name = QString(m_c.plain[0]).replace(QLatin1Char(','), QLatin1Char('.'));
        return deliver(image, QStringLiteral("raster") + name + QStringLiteral("hz.wav"),
                       WholeOption(m_c, QStringLiteral("--volume"), kVolume, 0, 100, 50));
    }

    int sweep()
    {
        Only(m_c, soundOptions({"--shape", "--weights", "--frequency", "--position", "--length", "--step", "--count"}), 0);
        if (!m_c.options.contains(QStringLiteral("--step")) || !m_c.options.contains(QStringLiteral("--count")))
            Bad(QStringLiteral("sweep braucht --step und --count"), QStringLiteral("sweep needs --step and --count"));
        const Timbre t = ReadTimbre(m_c);
        const int32_t step = Whole(m_c.options[QStringLiteral("--step")], kStep, -100, 100);
        const int32_t count = Whole(m_c.options[QStringLiteral("--count")], kCount, 1, 100000);
        const Hundredths length = generatorLength();
        // The whole sweep must fit one image; checked before anything is rendered.
        const Hundredths total = static_cast<Hundredths>(checked::mul(count, static_cast<int32_t>(length)));
        SizesFor(total);
        int32_t position = StartPosition(m_c);
        std::vector<WaveImage> tones;
        for (int32_t i = 0; i < count; ++i) {
            // The play loop steps before every tone.
            position = SweepStep(position, step);
            tones.push_back(RenderToneImage(ShapeOf(t.button), t.weights, FrequencyAt(position), length));
        }
        return deliver(Concatenate(tones, total), QStringLiteral("sweep.wav"), 50);
    }

    int table()
    {
        Only(m_c, {"-o", "--mode", "--reference", "--csv"}, 0);
        static const QMap<QString, QString> kAliases{{"halbtoene", "Halbtöne"},
                                                     {"viertelstoene", "Viertelstöne"},
                                                     {"dezimal-halb", "Dezimal Halb"},
                                                     {"dezimal-viertel", "Dezimal Viertel"},
                                                     {"dezimal-1/20", "Dezimal  1/20"}};
        static const QStringList kModes{"Halbtöne", "Viertelstöne", "Dezimal Halb", "Dezimal Viertel", "Dezimal  1/20"};
        QString mode = m_c.options.value(QStringLiteral("--mode"), QStringLiteral("Halbtöne"));
        mode = kAliases.value(mode.toLower(), mode);
        if (!kModes.contains(mode))
            Bad(QStringLiteral("Unbekannte Unterteilung '%1'").arg(mode), QStringLiteral("unknown mode '%1'").arg(mode));
        const PitchMode m = ModeOf(mode);
        const int32_t reference = WholeOption(m_c, QStringLiteral("--reference"), kReference, INT32_MIN, INT32_MAX,
                                              m.decimal ? 500 : 440);
        PitchTable table = ComputePitchTable(m.rows, reference, !mode.contains(QLatin1String("Dez")));
        if (m.decimal)
            RoundDecimalTable(table);
        const QChar separator = m_c.options.contains(QStringLiteral("--csv")) ? QLatin1Char(',') : QLatin1Char('\t');
        QString text;
        for (int r = 0; r < m.rows; ++r) {
            QStringList row;
            for (int c = 0; c < 11; ++c)
                row << table[c].value(r);
            text += row.join(separator) + QLatin1Char('\n');
        }
        return write(text.toUtf8(), QString());
    }

    long double frequencyText(const QString &text, long double low, long double high)
    {
        const long double f = StrToFloat(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
        if (f < low || f > high)
            Bad(QStringLiteral("Frequenz %1 außerhalb von %2..%3").arg(text).arg(double(low)).arg(double(high)),
                QStringLiteral("frequency %1 out of range %2..%3").arg(text).arg(double(low)).arg(double(high)));
        return f;
    }

    // Writes the image (to its file, the named one or standard output) and
    // plays it when asked, at `volume` percent unless --amplitude says.
    int deliver(const WaveImage &image, const QString &defaultName, int volume)
    {
        const int status = write(image.bytes(), defaultName);
        if (status != 0 || !m_c.options.contains(QStringLiteral("--play")))
            return status;
        AudioOutput *output = m_io.audio ? m_io.audio() : nullptr;
        if (!output)
            Bad(QStringLiteral("--play: keine Tonausgabe"), QStringLiteral("--play: no sound output"));
        volume = WholeOption(m_c, QStringLiteral("--amplitude"), kVolume, 0, 100, volume);
        const uint16_t v = VolumeWord(volume);
        output->setVolume(v, v);
        output->play(image);
        return 0;
    }

    int write(const QByteArray &bytes, const QString &defaultName)
    {
        const QString target = m_c.options.value(QStringLiteral("-o"), defaultName);
        if (target == QLatin1String("-") || target.isEmpty()) {
            if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_io.out) != size_t(bytes.size())
                || std::fflush(m_io.out) != 0)
                throw AppError(QStringLiteral("Schreibfehler auf der Standardausgabe (write error on standard output)"));
            return 0;
        }
        if (!WriteFileAtomically(target, bytes))
            throw FileCreateError(target);
        return 0;
    }

    const CommandLine &m_c;
    const RenderIo &m_io;
};

// The program's own error texts are German; the line adds what they mean.
const char *EnglishFor(const AppError &e)
{
    if (dynamic_cast<const OverflowError *>(&e))
        return "integer overflow";
    if (dynamic_cast<const RangeError *>(&e))
        return "range check error";
    if (dynamic_cast<const DivisionByZeroError *>(&e))
        return "division by zero";
    if (dynamic_cast<const FileCreateError *>(&e))
        return "cannot create the file";
    if (dynamic_cast<const OutOfMemoryError *>(&e))
        return "out of memory";
    if (dynamic_cast<const InvalidOperationError *>(&e))
        return "invalid floating-point operation";
    return "error";
}

} // namespace

int RunRender(const QStringList &args, const RenderIo &io)
{
    try {
        if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
            std::fputs(kRenderHelp, io.out);
            return 0;
        }
        if (args.contains(QStringLiteral("--version"))) {
            std::fprintf(io.out, "quenlo-render %s\n", QUENLO_VERSION);
            return 0;
        }
        const CommandLine c = Parse(args);
        return Renderer(c, io).run();
    } catch (const UsageError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", qPrintable(e.german), qPrintable(e.english));
        return 2;
    } catch (const ConversionError &e) {
        std::fprintf(io.err, "quenlo-render: %s (not a number)\n", qPrintable(e.message()));
        return 2;
    } catch (const AppError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", qPrintable(e.message()), EnglishFor(e));
        return 1;
    } catch (const std::bad_alloc &) {
        std::fprintf(io.err, "quenlo-render: %s (out of memory)\n", qPrintable(OutOfMemoryError().message()));
        return 1;
    }
}
