#include "render/render.h"

#include "generator/frequencyscale.h"
#include "generator/synthesis.h"
#include "generator/tone.h"
#include "render/renderkit.h"
#include "render/shapes.h"
#include "render/signalcommand.h"
#include "pitchgrid/pitchtable.h"
#include "pitchgrid/gridtone.h"
#include "testsignal/testsignal.h"
#include "base/errors.h"
#include "base/safefile.h"
#include "sound/audiooutput.h"
#include "sound/volume.h"
#include "sound/waveimage.h"
#include "base/numbertext.h"

#include <QMap>

#include <algorithm>
#include <chrono>
#include <optional>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace renderkit;

namespace {

// --- What the command line accepts -------------------------------------------

// An option: its name, and the placeholder of its value in German and
// English (none: a switch).
struct OptionSyntax {
    const char *name;
    const char *german;
    const char *english;
};

const OptionSyntax kOptions[] = {
    {"--shape", "FORM", "SHAPE"},
    {"--weights", "P1,...,P6", "P1,...,P6"},
    {"--frequency", "HZ", "HZ"},
    {"--position", "POS", "POS"},
    {"--length", "HUNDERTSTEL", "HUNDREDTHS"},
    {"--step", "HZ", "HZ"},
    {"--count", "N", "N"},
    {"--mode", "MODUS", "MODE"},
    {"--reference", "HZ", "HZ"},
    {"-o", "DATEI", "FILE"},
    {"--amplitude", "PROZENT", "PERCENT"},
    {"--volume", "PROZENT", "PERCENT"},
    {"--play", nullptr, nullptr},
    {"--csv", nullptr, nullptr},
    {"--phase", "GRAD", "DEGREES"},
    {"--linear", nullptr, nullptr},
    {"--inverse", "DATEI", "FILE"},
    {"--seed", "N", "N"},
    {"--seconds", "SEKUNDEN", "SECONDS"},
    {"--rate", "HZ", "HZ"},
    {"--bits", "16|24|32", "16|24|32"},
    {"--channels", "1|2", "1|2"},
    {"--level", "DB", "DB"},
    {"--fade", "MS", "MS"},
    {"--dither", nullptr, nullptr},
};

const OptionSyntax *FindOption(const QString &name)
{
    for (const OptionSyntax &o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// A command: its plain arguments and the options it takes, in the order of
// its usage line. "a|b" is a choice of two; the grid's length counts
// milliseconds.
struct CommandSyntax {
    const char *name;
    const char *plainGerman;
    const char *plainEnglish;
    QStringList options;
};

// What every test signal takes.
#define SIGNAL_OPTIONS "--seconds", "--rate", "--bits", "--channels", "--level", "--fade", "--dither", "--seed", "-o", "--play"

const CommandSyntax kCommands[] = {
    {"tone", "", "", {"--shape", "--weights", "--frequency|--position", "--length", "-o", "--play", "--amplitude"}},
    {"chord", "HZ[,HZ...]", "HZ[,HZ...]", {"--shape", "--weights", "--length", "-o", "--play", "--amplitude"}},
    {"speakertest", "", "", {"-o", "--play"}},
    {"grid", "HZ", "HZ", {"--length", "-o", "--play", "--volume"}},
    {"sweep",
     "",
     "",
     {"--position|--frequency", "--step", "--count", "--shape", "--weights", "--length", "-o", "--play",
      "--amplitude"}},
    {"table", "", "", {"--mode", "--reference", "--csv", "-o"}},
    {"signal sine", "FREQ", "FREQ", {"--phase", SIGNAL_OPTIONS}},
    {"signal sweep", "F1 F2", "F1 F2", {"--linear", "--inverse", SIGNAL_OPTIONS}},
    {"signal noise", "white|pink", "white|pink", {SIGNAL_OPTIONS}},
    {"signal polarity", "", "", {SIGNAL_OPTIONS}},
    {"signal channels", "", "", {SIGNAL_OPTIONS}},
};

const CommandSyntax *FindCommand(const QString &name)
{
    for (const CommandSyntax &c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

bool Required(const CommandSyntax &c, const QString &option)
{
    return QLatin1String(c.name) == QLatin1String("sweep")
           && (option == QLatin1String("--step") || option == QLatin1String("--count")
               || option.contains(QLatin1Char('|')));
}

QString UsageLine(const CommandSyntax &c, bool german)
{
    auto value = [&](const QString &name) {
        const OptionSyntax *o = FindOption(name);
        QString placeholder = QLatin1String(german ? o->german : o->english);
        if (QLatin1String(c.name) == QLatin1String("grid") && name == QLatin1String("--length"))
            placeholder = QLatin1String(german ? "MILLISEKUNDEN" : "MILLISECONDS");
        return o->german ? name + QLatin1Char(' ') + placeholder : name;
    };
    QString line = QStringLiteral("  quenlo-render ") + QLatin1String(c.name);
    const QString plain = QLatin1String(german ? c.plainGerman : c.plainEnglish);
    if (!plain.isEmpty())
        line += QLatin1Char(' ') + plain;
    for (const QString &option : c.options) {
        QStringList alternatives;
        for (const QString &name : option.split(QLatin1Char('|')))
            alternatives << value(name);
        QString text = alternatives.join(QLatin1String(" | "));
        if (option == QLatin1String("--amplitude") || option == QLatin1String("--volume"))
            text = QStringLiteral("[") + text + QStringLiteral("]"); // with --play only
        line += Required(c, option) ? (alternatives.size() > 1 ? QStringLiteral(" (%1)") : QStringLiteral(" %1")).arg(text)
                                    : QStringLiteral(" [%1]").arg(text);
    }
    return line + QLatin1Char('\n');
}

QString HelpText()
{
    QString text = QStringLiteral("Aufruf:\n");
    for (const CommandSyntax &c : kCommands)
        text += UsageLine(c, true);
    text += QStringLiteral(
        "  quenlo-render --help | --version\n"
        "\n"
        "FORM: sinus, saegezahn, rechteck, orgel, extrem (Obertöne: --weights, sechs Prozentwerte).\n"
        "Töne wie im Tongenerator-Fenster (Frequenz in ganzen Hz 1..25000 oder Reglerstellung 0..10000,\n"
        "Länge in Hundertstelsekunden 0..1000); grid wie im Fenster \"Tonhöhe bestimmen\" (Frequenz mit\n"
        "Punkt oder Komma, höchstens 22001 Hz; Länge in Millisekunden 0..12173949). MODUS: Halbtöne,\n"
        "Viertelstöne, \"Dezimal Halb\", \"Dezimal Viertel\", \"Dezimal 1/20\" (auch halbtoene,\n"
        "viertelstoene, dezimal-halb, dezimal-viertel, dezimal-1/20). --amplitude und --volume: Lautstärke\n"
        "beim Abspielen (nur mit --play). DATEI endet auf .wav (table: beliebig) oder ist - für die\n"
        "Standardausgabe; Geräte, FIFOs und Pipes werden direkt beschrieben. --play spielt ab; ohne -o\n"
        "wird dann keine Datei geschrieben. Optionen auch als --option=WERT.\n"
        "signal: Prüfsignale mit korrekt gerundeten Abtastwerten. FREQ, F1, F2, SEKUNDEN, DB, MS, GRAD als\n"
        "Dezimalzahl; --rate 8000..192000 (48000), --bits 16|24|32 (32: Gleitkomma; 24), --channels 1|2 (2),\n"
        "--level in dBFS (%1 Spitze; Rauschen: %2 RMS), --fade MS (Ein- und Ausblenden), --dither (TPDF),\n"
        "--seed N (Rauschen und Dither, 1), --inverse DATEI: inverses Filter des exponentiellen Sweeps.\n"
        "DATEI auf .wav oder .raw.\n"
        "\n"
        "Usage:\n")
                .arg(testsignal::kDefaultLevelDb)
                .arg(testsignal::kDefaultNoiseLevelDb);
    for (const CommandSyntax &c : kCommands)
        text += UsageLine(c, false);
    text += QStringLiteral(
        "  quenlo-render --help | --version\n"
        "\n"
        "SHAPE: sinus, saegezahn, rechteck, orgel, extrem (overtones: --weights, six percentages).\n"
        "Tones as the generator window makes them (whole Hz 1..25000 or slider position 0..10000, length\n"
        "in hundredths of a second 0..1000); grid tones as the pitch-grid window (frequency with point or\n"
        "comma, at most 22001 Hz; length in milliseconds 0..12173949). The file is the one the window\n"
        "saves, byte for byte; the default name is the window's (sinus440hz.wav, test.wav). --amplitude\n"
        "and --volume set the playing level (with --play only). FILE ends in .wav (table: any name) or\n"
        "is - for standard output; devices, FIFOs and pipes are written into directly. --play plays\n"
        "through the sound server as the program does; without -o it writes no file. Options also as\n"
        "--option=VALUE.\n"
        "signal: test signals with correctly rounded samples. FREQ, F1, F2, SECONDS, DB, MS, DEGREES are\n"
        "decimal; --rate 8000..192000 (48000), --bits 16|24|32 (32: float; 24), --channels 1|2 (2),\n"
        "--level in dBFS (%1 peak; noise: %2 RMS), --fade MS (fade in and out), --dither (TPDF),\n"
        "--seed N (noise and dither, 1), --inverse FILE: the exponential sweep's inverse filter.\n"
        "FILE ends in .wav or .raw.\n")
                .arg(testsignal::kDefaultLevelDb)
                .arg(testsignal::kDefaultNoiseLevelDb);
    return text;
}

CommandLine Parse(const QStringList &args)
{
    CommandLine c;
    for (int i = 0; i < args.size(); ++i) {
        QString a = args[i];
        // "--level=-20" as well as "--level -20".
        std::optional<QString> attached;
        if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
            attached = a.section(QLatin1Char('='), 1);
            a = a.section(QLatin1Char('='), 0, 0);
        }
        const OptionSyntax *o = FindOption(a);
        if (o && o->german) {
            // A value never looks like an option, and no file is called "".
            if (!attached && (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--"))))
                Bad(QStringLiteral("%1 braucht einen Wert").arg(a), QStringLiteral("%1 needs a value").arg(a));
            const QString value = attached ? *attached : args[++i];
            if (a == QLatin1String("-o") && (value.isEmpty() || (value.startsWith(QLatin1Char('-')) && value != QLatin1String("-"))))
                Bad(QStringLiteral("-o braucht einen Dateinamen oder - (nicht '%1')").arg(value),
                    QStringLiteral("-o needs a file name or - (not '%1')").arg(value));
            if (c.options.contains(a))
                Bad(QStringLiteral("%1 doppelt angegeben").arg(a), QStringLiteral("%1 given twice").arg(a));
            c.options[a] = value;
        } else if (o && attached) {
            Bad(QStringLiteral("%1 ist ein Schalter und nimmt keinen Wert").arg(a), QStringLiteral("%1 is a switch and takes no value").arg(a));
        } else if (o) {
            if (c.options.contains(a))
                Bad(QStringLiteral("%1 doppelt angegeben").arg(a), QStringLiteral("%1 given twice").arg(a));
            c.options[a] = QStringLiteral("1");
        } else if (a.startsWith(QLatin1String("--")) || (a.startsWith(QLatin1Char('-')) && a.size() > 1 && !a.at(1).isDigit())) {
            Bad(QStringLiteral("Unbekannte Option '%1' (siehe --help)").arg(a), QStringLiteral("unknown option '%1' (see --help)").arg(a));
        } else if (c.command.isEmpty()) {
            c.command = a;
        } else {
            c.plain << a;
        }
    }
    return c;
}

// Whether --help or --version stands where an option may (not as a value).
QString AskedFor(const QStringList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        const OptionSyntax *o = FindOption(args[i]);
        if (o && o->german) {
            ++i;
            continue;
        }
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h"))
            return QStringLiteral("--help");
        if (args[i] == QLatin1String("--version"))
            return args[i];
    }
    return QString();
}

// Every option belongs to the command, the plain arguments are as many as it takes.
void CheckAgainst(const CommandLine &c, const CommandSyntax &syntax)
{
    QStringList allowed;
    for (const QString &option : syntax.options)
        allowed << option.split(QLatin1Char('|'));
    for (auto it = c.options.cbegin(); it != c.options.cend(); ++it)
        if (!allowed.contains(it.key()))
            Bad(QStringLiteral("%1 gilt nicht für '%2'").arg(it.key(), c.command),
                QStringLiteral("%1 does not apply to '%2'").arg(it.key(), c.command));
    const int plainArguments = int(QString::fromUtf8(syntax.plainGerman).split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    if (c.plain.size() != plainArguments) {
        if (plainArguments == 0)
            Bad(QStringLiteral("Überzähliges Argument '%1'").arg(c.plain.value(0)),
                QStringLiteral("unexpected argument '%1'").arg(c.plain.value(0)));
        if (plainArguments == 1)
            Bad(QStringLiteral("'%1' braucht genau ein Argument").arg(c.command),
                QStringLiteral("'%1' needs exactly one argument").arg(c.command));
        Bad(QStringLiteral("'%1' braucht genau %2 Argumente: %3").arg(c.command).arg(plainArguments).arg(QString::fromUtf8(syntax.plainGerman)),
            QStringLiteral("'%1' needs exactly %2 arguments: %3").arg(c.command).arg(plainArguments).arg(QString::fromUtf8(syntax.plainEnglish)));
    }
    for (const char *level : {"--amplitude", "--volume"})
        if (c.has(level) && !c.has("--play"))
            Bad(QStringLiteral("%1 gilt nur mit --play").arg(QLatin1String(level)),
                QStringLiteral("%1 needs --play").arg(QLatin1String(level)));
}

// What a number on the command line is, in German and English.
struct Quantity {
    const char *option;
    const char *german;
    const char *english;
};
const Quantity kFrequency{"--frequency", "Frequenz", "frequency"}, kPosition{"--position", "Reglerstellung", "slider position"},
    kLength{"--length", "Länge", "length"}, kAmplitude{"--amplitude", "Lautstärke", "volume"},
    kVolume{"--volume", "Lautstärke", "volume"}, kStep{"--step", "Schrittweite", "step width"},
    kCount{"--count", "Anzahl", "count"}, kReference{"--reference", "Kammerton", "reference pitch"},
    kWeight{"--weights", "Oberton", "overtone weight"};

[[noreturn]] void OutOfRange(const Quantity &what, const QString &text, int64_t low, int64_t high)
{
    Bad(QStringLiteral("%1 %2: %3 außerhalb von %4..%5")
            .arg(QLatin1String(what.option), QString::fromUtf8(what.german), text)
            .arg(low)
            .arg(high),
        QStringLiteral("%1 %2: %3 out of range %4..%5").arg(QLatin1String(what.option), QLatin1String(what.english), text).arg(low).arg(high));
}

// A whole number in a range, with the program's own conversion text.
int32_t Whole(const QString &text, const Quantity &what, int64_t low, int64_t high)
{
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        Bad(QStringLiteral("%1: %2").arg(QLatin1String(what.option), ConversionError(ConversionError::Integer, text).message()),
            QStringLiteral("%1 %2: '%3' is not a whole number in %4..%5")
                .arg(QLatin1String(what.option), QLatin1String(what.english), text)
                .arg(low)
                .arg(high));
    if (v < low || v > high)
        OutOfRange(what, text, low, high);
    return v;
}

int32_t WholeOption(const CommandLine &c, const Quantity &what, int64_t low, int64_t high, int32_t fallback)
{
    return c.has(what.option) ? Whole(c.options[QLatin1String(what.option)], what, low, high) : fallback;
}

// A decimal number with point or comma.
long double Decimal(const QString &text, const char *option)
{
    try {
        return StrToFloat(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
    } catch (const ConversionError &e) {
        Bad(QStringLiteral("%1: %2").arg(QLatin1String(option), e.message()),
            QStringLiteral("%1: '%2' is not a number").arg(QLatin1String(option), text));
    }
}

const char *EnglishFor(const AppError &e);

// Runs a check made of the engine's own arithmetic; its error names the
// argument, what went wrong and what always works.
template <typename Check>
auto Checked(const QString &argument, const QString &allowedGerman, const QString &allowedEnglish, Check check)
{
    try {
        return check();
    } catch (const AppError &e) {
        Bad(QStringLiteral("%1: %2; %3").arg(argument, e.message(), allowedGerman),
            QStringLiteral("%1: %2; %3").arg(argument, QLatin1String(EnglishFor(e)), allowedEnglish));
    }
}

struct Timbre {
    const ShapeChoice *choice = &kShapeChoices[0];
    Weights weights{};
    QString text; // the weights as given
    bool negative = false; // a weight below 0, which may carry samples past 16 bits
    Shape shape() const { return choice->shape; }
};

// What the overtone weights always allow, in German and in English.
const char *const kWeightsGerman = "Prozentwerte von 0 bis 67108 passen immer";
const char *const kWeightsEnglish = "percentages from 0 to 67108 always fit";

// Renders a sound whose samples may leave their range (negative overtone
// weights) before anything is written: such weights are a bad argument.
template <typename RenderSound>
auto CheckedSound(const Timbre &t, RenderSound render)
{
    return Checked(QStringLiteral("--weights %1").arg(t.text),
                   QStringLiteral("die Obertöne ergeben Abtastwerte außerhalb des Wertebereichs; ") + QString::fromUtf8(kWeightsGerman),
                   QStringLiteral("the overtones make samples beyond their range; ") + QLatin1String(kWeightsEnglish), render);
}

// The shape, and the overtone weights as the window reads them from its
// overtone edits.
Timbre ReadTimbre(const CommandLine &c)
{
    Timbre t;
    QString shape = c.value("--shape", "sinus").toLower();
    if (shape == QStringLiteral("sägezahn"))
        shape = QStringLiteral("saegezahn");
    const auto found = std::find_if(kShapeChoices.begin(), kShapeChoices.end(),
                                    [&](const ShapeChoice &s) { return shape == QLatin1String(s.name); });
    if (found == kShapeChoices.end())
        Bad(QStringLiteral("--shape: Unbekannte Wellenform '%1' (sinus, saegezahn, rechteck, orgel, extrem)").arg(shape),
            QStringLiteral("--shape: unknown wave shape '%1' (sinus, saegezahn, rechteck, orgel, extrem)").arg(shape));
    t.choice = &*found;
    std::array<QString, 6> percentages;
    if (c.has("--weights")) {
        if (t.shape() != Shape::Overtone && c.has("--shape"))
            Bad(QStringLiteral("--weights gilt nur für orgel und extrem"), QStringLiteral("--weights applies to orgel and extrem only"));
        if (!c.has("--shape"))
            t.choice = &kOrgel; // overtone weights ask for the overtone shape
        const QStringList parts = c.value("--weights").split(QLatin1Char(','));
        if (parts.size() != 6)
            Bad(QStringLiteral("--weights braucht sechs Prozentwerte"), QStringLiteral("--weights needs six percentages"));
        for (int k = 0; k < 6; ++k) {
            t.negative = Whole(parts[k], kWeight, INT32_MIN, INT32_MAX) < 0 || t.negative;
            percentages[k] = parts[k];
        }
        t.text = c.value("--weights");
    } else {
        for (int k = 0; k < 6; ++k)
            percentages[k] = QLatin1String(t.choice->percentages[k]);
    }
    if (t.shape() == Shape::Overtone) // overflow and division by zero as in the window
        Checked(QStringLiteral("--weights %1").arg(c.value("--weights")), QString::fromUtf8(kWeightsGerman),
                QLatin1String(kWeightsEnglish), [&] {
                    ReadOvertoneWeights(percentages, t.weights);
                    return 0;
                });
    return t;
}

// The name the window saves a tone under: "sinus440hz.wav".
QString ToneFileName(const Timbre &t, long double frequency)
{
    return QLatin1String(t.choice->fileWord) + FormatWhole(frequency) + QStringLiteral("hz.wav");
}

void OnePitch(const CommandLine &c)
{
    if (c.has("--position") && c.has("--frequency"))
        Bad(QStringLiteral("--position und --frequency schließen sich aus"),
            QStringLiteral("--position and --frequency exclude each other"));
}

// A generator tone's frequency: whole hertz, or the slider position's.
long double ToneFrequency(const CommandLine &c)
{
    OnePitch(c);
    if (c.has("--position"))
        return FrequencyAt(Whole(c.value("--position"), kPosition, 0, kScaleMax));
    return Whole(c.value("--frequency", "440"), kFrequency, 1, 25000);
}

// Where the slider stands at a sweep's start: the position, or the frequency's.
int32_t StartPosition(const CommandLine &c)
{
    OnePitch(c);
    if (c.has("--position"))
        return Whole(c.value("--position"), kPosition, 0, kScaleMax);
    const int32_t f = Whole(c.value("--frequency", "440"), kFrequency, 1, 25000);
    return std::clamp(PositionFor(f), 0, kScaleMax);
}

Hundredths GeneratorLength(const CommandLine &c)
{
    return static_cast<Hundredths>(WholeOption(c, kLength, 0, 1000, 50));
}

// A length in hundredths the WAV format can hold, or an error that says how much it can.
void FitsOneFile(int64_t hundredths, const QString &what)
{
    if (hundredths <= kMaxHundredths)
        return;
    Bad(QStringLiteral("%1 ergibt %2 Hundertstelsekunden; eine WAV-Datei fasst höchstens %3 (3 h 22 min 53,94 s)")
            .arg(what)
            .arg(hundredths)
            .arg(kMaxHundredths),
        QStringLiteral("%1 makes %2 hundredths of a second; a WAV file holds at most %3 (3 h 22 min 53.94 s)")
            .arg(what)
            .arg(hundredths)
            .arg(kMaxHundredths));
}

// --- What a command makes ----------------------------------------------------

// A sound of `total` hundredths made of `pieces` images, rendered one after
// another (never all at once), or a text.
struct Job {
    QString defaultName;
    Hundredths total = 0;
    int pieces = 0;
    std::function<WaveImage(int)> piece;
    QByteArray text;
    bool sound = true;
    int volume = 50; // percent, for --play
};

// The grid renders a long tone in pieces of this many frames (a whole
// number of the sine's 1024-frame restarts; about 6 s, 1 MB).
constexpr int32_t kGridPieceFrames = 1 << 18;

Job Tone(const CommandLine &c)
{
    const Timbre t = ReadTimbre(c);
    const long double f = ToneFrequency(c);
    const Hundredths length = GeneratorLength(c);
    Job job;
    job.defaultName = ToneFileName(t, f);
    job.total = length;
    job.pieces = 1;
    job.piece = [t, f, length](int) { return RenderToneImage(t.shape(), t.weights, f, length); };
    if (t.negative) {
        const auto image = std::make_shared<WaveImage>(CheckedSound(t, [&] { return job.piece(0); }));
        job.piece = [image](int) { return *image; };
    }
    job.volume = WholeOption(c, kAmplitude, 0, 100, 50);
    return job;
}

Job Chord(const CommandLine &c)
{
    const Timbre t = ReadTimbre(c);
    const QStringList parts = c.plain[0].split(QLatin1Char(','));
    if (parts.size() > 8)
        Bad(QStringLiteral("Höchstens acht Frequenzen"), QStringLiteral("at most eight frequencies"));
    std::array<long double, 8> f{};
    for (int k = 0; k < parts.size(); ++k) {
        f[k] = Decimal(parts[k], "chord");
        if (f[k] < 1 || f[k] > 25000)
            Bad(QStringLiteral("Frequenz %1 außerhalb von 1..25000").arg(parts[k]),
                QStringLiteral("frequency %1 out of range 1..25000").arg(parts[k]));
    }
    const Hundredths length = GeneratorLength(c);
    Job job;
    job.defaultName = QStringLiteral("test.wav");
    job.total = length;
    job.pieces = 1;
    job.piece = [t, f, length](int) { return RenderChordImage(t.shape(), t.weights, length, f); };
    if (t.negative) {
        const auto image = std::make_shared<WaveImage>(CheckedSound(t, [&] { return job.piece(0); }));
        job.piece = [image](int) { return *image; };
    }
    job.volume = WholeOption(c, kAmplitude, 0, 100, 100);
    return job;
}

Job SpeakerTest(const CommandLine &)
{
    // The test selects "Orgel" and plays at full volume.
    const Weights w = PresetWeights(kOrgel.percentages);
    Job job;
    job.defaultName = QStringLiteral("lautsprechertest.wav");
    for (const TestChord &chord : kLoudspeakerChords)
        job.total += chord.hundredths;
    job.pieces = int(kLoudspeakerChords.size());
    // A chord's frame i depends on i and its voices alone: a chord that
    // repeats the voices of the one before it, shorter, is its beginning.
    auto previous = std::make_shared<std::pair<int, WaveImage>>(-1, NewFramesImage(0));
    job.piece = [w, previous](int k) {
        const TestChord &chord = kLoudspeakerChords[size_t(k)];
        const int before = previous->first;
        if (before >= 0 && kLoudspeakerChords[size_t(before)].voices == chord.voices
            && kLoudspeakerChords[size_t(before)].hundredths >= chord.hundredths) {
            const int32_t frames = SizesFor(chord.hundredths).frames;
            WaveImage part = NewFramesImage(frames);
            part.appendFramesOf(previous->second, frames);
            return part;
        }
        WaveImage image = RenderChordImage(Shape::Overtone, w, chord.hundredths, chord.voices);
        *previous = {k, image};
        return image;
    };
    job.volume = 100;
    return job;
}

Job Grid(const CommandLine &c)
{
    // The length field's milliseconds, divided as the window divides them.
    const Milliseconds ms = WholeOption(c, kLength, 0, int64_t(kMaxHundredths) * 10 + 9, 1000);
    // Any number the window's field takes plays there; 0 and below are silent.
    const long double f = Decimal(c.plain[0], "grid");
    if (f > 22001)
        Bad(QStringLiteral("Frequenz zu hoch: %1 (höchstens 22001 Hz)").arg(c.plain[0]),
            QStringLiteral("frequency too high: %1 (at most 22001 Hz)").arg(c.plain[0]));
    std::array<double, 8> voices;
    voices.fill(static_cast<double>(f));
    const Hundredths length = static_cast<Hundredths>(ms / 10);
    Job job;
    job.defaultName = QStringLiteral("raster") + QString(c.plain[0]).replace(QLatin1Char(','), QLatin1Char('.'))
                      + QStringLiteral("hz.wav");
    job.total = length;
    const int32_t frames = SizesFor(length).frames;
    job.pieces = (frames + kGridPieceFrames - 1) / kGridPieceFrames;
    job.piece = [voices, length](int k) { return RenderGridPiece(length, voices, k * kGridPieceFrames, kGridPieceFrames); };
    job.volume = WholeOption(c, kVolume, 0, 100, 50);
    return job;
}

Job Sweep(const CommandLine &c)
{
    if (!c.has("--step") || !c.has("--count"))
        Bad(QStringLiteral("sweep braucht --step und --count"), QStringLiteral("sweep needs --step and --count"));
    const Timbre t = ReadTimbre(c);
    const int32_t step = Whole(c.value("--step"), kStep, -100, 100);
    const int32_t count = Whole(c.value("--count"), kCount, 1, 100000);
    const Hundredths length = GeneratorLength(c);
    FitsOneFile(int64_t(count) * length, QStringLiteral("--count %1 × --length %2").arg(count).arg(length));
    const int32_t start = StartPosition(c);
    // The play loop steps before every tone; a step that leaves the scale
    // stops the window's sweep with an error, so it is refused here.
    auto positions = std::make_shared<std::vector<int32_t>>();
    positions->reserve(size_t(count));
    int32_t position = start;
    for (int32_t i = 0; i < count; ++i) {
        try {
            position = SweepStep(position, step);
        } catch (const AppError &e) {
            Bad(QStringLiteral("--step %1 ab %2 Hz: Ton %3 läge außerhalb der Skala 1..25000 Hz (%4)")
                    .arg(step)
                    .arg(double(FrequencyAt(position)))
                    .arg(i + 1)
                    .arg(e.message()),
                QStringLiteral("--step %1 from %2 Hz: tone %3 would leave the scale of 1..25000 Hz")
                    .arg(step)
                    .arg(double(FrequencyAt(position)))
                    .arg(i + 1));
        }
        positions->push_back(position);
    }
    Job job;
    job.defaultName = QStringLiteral("sweep.wav");
    job.total = Hundredths(count) * length;
    job.pieces = count;
    job.piece = [t, length, positions](int k) {
        return RenderToneImage(t.shape(), t.weights, FrequencyAt((*positions)[size_t(k)]), length);
    };
    if (t.negative) // every tone once, before the first byte
        for (int k = 0; k < count; ++k)
            CheckedSound(t, [&] { return job.piece(k).size(); });
    job.volume = WholeOption(c, kAmplitude, 0, 100, 50);
    return job;
}

Job Table(const CommandLine &c)
{
    static const QMap<QString, QString> kAliases{{"halbtoene", "Halbtöne"},
                                                 {"viertelstoene", "Viertelstöne"},
                                                 {"dezimal-halb", "Dezimal Halb"},
                                                 {"dezimal-viertel", "Dezimal Viertel"},
                                                 {"dezimal-1/20", "Dezimal  1/20"}};
    static const QStringList kModes{"Halbtöne", "Viertelstöne", "Dezimal Halb", "Dezimal Viertel", "Dezimal  1/20"};
    const QString given = c.value("--mode", "Halbtöne");
    QString mode = kAliases.value(given.toLower(), given);
    // The window's "Dezimal  1/20" has two spaces; one will do.
    for (const QString &m : kModes)
        if (m.simplified() == mode.simplified())
            mode = m;
    if (!kModes.contains(mode))
        Bad(QStringLiteral("--mode: Unbekannte Unterteilung '%1' (Halbtöne, Viertelstöne, \"Dezimal Halb\", \"Dezimal Viertel\", "
                           "\"Dezimal 1/20\")").arg(given),
            QStringLiteral("--mode: unknown mode '%1' (halbtoene, viertelstoene, dezimal-halb, dezimal-viertel, dezimal-1/20)").arg(given));
    const PitchMode m = ModeOf(mode);
    // The table multiplies the reference by 32 in 32 bits.
    const int32_t reference = WholeOption(c, kReference, INT32_MIN / 32, INT32_MAX / 32, m.decimal ? 500 : 440);
    const PitchTable table = Checked(QStringLiteral("--reference %1").arg(reference),
                                     QStringLiteral("Kammertöne von 1 bis 10000 Hz passen immer"),
                                     QStringLiteral("reference pitches from 1 to 10000 Hz always fit"), [&] {
        PitchTable t = ComputePitchTable(m.rows, reference, !mode.contains(QLatin1String("Dez")));
        if (m.decimal)
            RoundDecimalTable(t);
        return t;
    });
    const QChar separator = c.has("--csv") ? QLatin1Char(',') : QLatin1Char('\t');
    QString text;
    for (int r = 0; r < m.rows; ++r) {
        QStringList row;
        for (int col = 0; col < 11; ++col)
            row << table[col].value(r);
        text += row.join(separator) + QLatin1Char('\n');
    }
    Job job;
    job.sound = false;
    job.text = text.toUtf8();
    return job;
}

Job Plan(const CommandLine &c, FILE *out)
{
    if (c.command.isEmpty())
        Bad(QStringLiteral("Was soll erzeugt werden? (--help)"), QStringLiteral("nothing to render (--help)"));
    const CommandSyntax *syntax = FindCommand(c.command);
    if (!syntax)
        Bad(QStringLiteral("Unbekannter Befehl '%1' (--help)").arg(c.command), QStringLiteral("unknown command '%1' (--help)").arg(c.command));
    CheckAgainst(c, *syntax);
    const QString &cmd = c.command;
    Job job = cmd == QLatin1String("tone")          ? Tone(c)
              : cmd == QLatin1String("chord")       ? Chord(c)
              : cmd == QLatin1String("speakertest") ? SpeakerTest(c)
              : cmd == QLatin1String("grid")        ? Grid(c)
              : cmd == QLatin1String("sweep")       ? Sweep(c)
                                                    : Table(c);
    // Only WAV is written: a name that will be a file says so. Devices,
    // FIFOs and pipes take the bytes under any name.
    const QString target = c.value("-o", job.sound ? "" : "-");
    if (job.sound && c.has("-o") && !IsStream(target, fileno(out)) && !target.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        if (!WrittenInto(target))
            Bad(QStringLiteral("-o %1: nur WAV-Dateien (Name auf .wav) oder - für die Standardausgabe").arg(target),
                QStringLiteral("-o %1: only WAV files are written (a name ending in .wav) or - for standard output").arg(target));
    }
    return job;
}

int Run(const CommandLine &c, const Job &job, const RenderIo &io)
{
    Destination out(c.has("-o") ? c.value("-o") : job.sound ? job.defaultName : QStringLiteral("-"), io.out);
    if (!job.sound) {
        out.open();
        out.write(job.text.constData(), job.text.size());
        out.commit();
        return 0;
    }
    AudioOutput *player = nullptr;
    if (c.has("--play")) {
        player = io.audio ? io.audio() : nullptr;
        if (!player)
            throw WorkError{QStringLiteral("--play: keine Tonausgabe (das Tonmodul fehlt)"),
                            QStringLiteral("--play: no sound output (the sound module is missing)")};
        const uint16_t v = VolumeWord(job.volume);
        player->setVolume(v, v);
    }
    // --play alone plays and writes nothing; -o writes too.
    const bool writing = c.has("-o") || !player;
    if (writing)
        out.open();
    WaveHeader header;
    BuildWaveHeader(header);
    SetWaveSizes(header, SizesFor(job.total));
    if (writing)
        out.write(reinterpret_cast<const char *>(&header), kHeaderSize);
    Progress progress(io.err, io.progressDelayMs);
    const int64_t frames = int64_t(job.total) * kFramesPerHundredth;
    int64_t done = 0;
    for (int k = 0; k < job.pieces; ++k) {
        const WaveImage piece = job.piece(k);
        if (writing)
            out.write(piece.data() + kHeaderSize, piece.size() - kHeaderSize);
        if (player)
            player->play(piece);
        done += piece.storedFrames();
        progress.at(done, frames);
    }
    if (writing)
        out.commit();
    if (player && !player->playedWhole()) {
        std::fprintf(io.err, "quenlo-render: Der Ton konnte nicht ganz abgespielt werden (the sound could not be played whole)\n");
        return 1;
    }
    return 0;
}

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

QString RenderHelp() { return HelpText(); }

QStringList RenderOptionsOf(const QString &command)
{
    QStringList names;
    if (const CommandSyntax *syntax = FindCommand(command))
        for (const QString &option : syntax->options)
            names << option.split(QLatin1Char('|'));
    return names;
}

QStringList RenderCommands()
{
    QStringList names;
    for (const CommandSyntax &c : kCommands)
        names << QLatin1String(c.name);
    return names;
}

int RunRender(const QStringList &args, const RenderIo &io)
{
    try {
        const QString asked = AskedFor(args);
        if (asked == QLatin1String("--help")) {
            std::fputs(HelpText().toUtf8().constData(), io.out);
            return 0;
        }
        if (asked == QLatin1String("--version")) {
            std::fprintf(io.out, "quenlo-render %s\n", QUENLO_VERSION);
            return 0;
        }
        CommandLine c = Parse(args);
        if (c.command == QLatin1String("signal")) {
            // "signal KIND": the kind names the usage the rest is checked against.
            if (c.plain.isEmpty())
                Bad(QStringLiteral("signal braucht eine Art: sine, sweep, noise, polarity, channels"),
                    QStringLiteral("signal needs a kind: sine, sweep, noise, polarity, channels"));
            c.command += QLatin1Char(' ') + c.plain.takeFirst();
            const CommandSyntax *syntax = FindCommand(c.command);
            if (!syntax)
                Bad(QStringLiteral("Unbekanntes Signal '%1' (sine, sweep, noise, polarity, channels)").arg(c.command.mid(7)),
                    QStringLiteral("unknown signal '%1' (sine, sweep, noise, polarity, channels)").arg(c.command.mid(7)));
            CheckAgainst(c, *syntax);
            return RunSignal(c, io);
        }
        const Job job = Plan(c, io.out);
        return Run(c, job, io);
    } catch (const UsageError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", qPrintable(e.german), qPrintable(e.english));
        return 2;
    } catch (const WorkError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", qPrintable(e.german), qPrintable(e.english));
        return 1;
    } catch (const AppError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", qPrintable(e.message()), EnglishFor(e));
        return 1;
    } catch (const std::bad_alloc &) {
        std::fprintf(io.err, "quenlo-render: %s (out of memory)\n", qPrintable(OutOfMemoryError().message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(io.err, "quenlo-render: %s\n", e.what());
        return 1;
    }
}
