// quenlo-render's dispatcher: the usage text from the commands' rows, the
// command line read once, checked against the command it names and handed
// to that command's plan and the runner.

#include "render/render.h"

#include "base/errors.h"
#include "render/command.h"
#include "testsignal/testsignal.h"

#include <algorithm>
#include <new>
#include <optional>

using namespace renderkit;

namespace {

// Compares the whole name, and a signal command's name has two words, such as "signal sweep". Null
// when nothing matches.
const Command *FindCommand(const std::string &name)
{
    for (const Command *c : Commands())
        if (name == c->name)
            return c;
    return nullptr;
}

// Compares the whole entry, bars included: a required choice between options must be written in
// the required list exactly as in the options list.
bool Required(const Command &c, const std::string &option)
{
    return std::any_of(c.required.begin(), c.required.end(), [&](const char *r) { return option == r; });
}

// Builds the line from the command's row, so help and checks share one source. Each option named
// in a row must be known to FindOption, as its result is used here without a test.
std::string UsageLine(const Command &c, bool german)
{
    auto value = [&](const std::string &name) {
        const OptionSyntax *o = FindOption(name);
        // The German placeholder decides whether an option takes a value, here and in Parse, so an
        // option with an English one alone would count as a switch.
        std::string placeholder = german ? o->german ? o->german : "" : o->english ? o->english : "";
        // A command may have its own words for the length and the output, as measure has PREFIX
        // for -o. The German one is the test for both languages.
        if (name == "--length" && c.lengthGerman)
            placeholder = german ? c.lengthGerman : c.lengthEnglish;
        if (name == "-o" && c.outputGerman)
            placeholder = german ? c.outputGerman : c.outputEnglish;
        return o->german ? name + ' ' + placeholder : name;
    };
    std::string line = std::string("  quenlo-render ") + c.name;
    const std::string plain = german ? c.plainGerman : c.plainEnglish;
    if (!plain.empty())
        line += ' ' + plain;
    // An entry may hold alternatives divided by bars; they are shown together as one choice.
    for (const std::string option : c.options) {
        std::vector<std::string> alternatives;
        for (const std::string &name : Split(option, '|'))
            alternatives.push_back(value(name));
        std::string text = Join(alternatives, " | ");
        if (option == "--amplitude" || option == "--volume")
            text = "[" + text + "]"; // with --play only
        // A required option stands bare, a required choice in round brackets, and what may be left
        // out in square ones.
        line += Required(c, option) ? (alternatives.size() > 1 ? " (" + text + ")" : " " + text) : " [" + text + "]";
    }
    return line + '\n';
}

// The usage lines and the two default levels come from the program's own tables and constants. The
// other ranges and defaults are plain text, so a changed limit, such as the rates PlanMeasure
// accepts, must be changed here in both languages.
std::string HelpText()
{
    const std::string level = Num(testsignal::kDefaultLevelDb), noise = Num(testsignal::kDefaultNoiseLevelDb);
    std::string text = "Aufruf:\n";
    for (const Command *c : Commands())
        text += UsageLine(*c, true);
    text += "  quenlo-render --help | --version\n"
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
            "--level in dBFS ("
            + level + " Spitze; Rauschen: " + noise
            + " RMS), --fade MS (Ein- und Ausblenden), --dither (TPDF),\n"
              "--seed N (Rauschen und Dither, 1), --inverse DATEI: inverses Filter des exponentiellen Sweeps.\n"
              "Sweeps: --fade 50 (ein Viertel kürzerer Sweeps) und --silence 1000 (Stille danach) als Vorgabe.\n"
              "--channel left|right: nur auf diesem Kanal; --uncorrelated: Rauschen eigenen Zufalls je Kanal;\n"
              "noise pink --from HZ --to HZ: rosa Rauschen im Band, sein Effektivwert genau der Pegel.\n"
              "DATEI auf .wav oder .raw.\n"
              "analyse: Aufnahme eines gespielten Sweeps -> PRÄFIX-ir.wav, PRÄFIX-response.csv,\n"
              "PRÄFIX-distortion.csv; Latenz, Polarität, Störabstand, Pegel auf der Standardausgabe.\n"
              "measure: spielt den Sweep (--level höchstens -10 dBFS, die Obergrenze des Hörtests) über den\n"
              "Tonserver, nimmt zugleich auf (--source) und wertet aus wie analyse.\n"
              "\n"
              "Usage:\n";
    for (const Command *c : Commands())
        text += UsageLine(*c, false);
    text += "  quenlo-render --help | --version\n"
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
            "--level in dBFS ("
            + level + " peak; noise: " + noise
            + " RMS), --fade MS (fade in and out), --dither (TPDF),\n"
              "--seed N (noise and dither, 1), --inverse FILE: the exponential sweep's inverse filter.\n"
              "Sweeps: --fade 50 (a quarter of shorter sweeps) and --silence 1000 (silence after) by default.\n"
              "--channel left|right: on that channel only; --uncorrelated: a noise of its own on each channel;\n"
              "noise pink --from HZ --to HZ: pink noise in a band, its RMS exactly the level.\n"
              "FILE ends in .wav or .raw.\n"
              "analyse: a recording of a played sweep -> PREFIX-ir.wav, PREFIX-response.csv,\n"
              "PREFIX-distortion.csv; latency, polarity, signal-to-noise ratio, level on standard output.\n"
              "measure: plays the sweep (--level at most -10 dBFS, the hearing test's ceiling) through the\n"
              "sound server, records at the same time (--source) and analyses as analyse does.\n";
    return text;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string &text, const char *start) { return text.rfind(start, 0) == 0; }

// Sorts the arguments into command, options and plain arguments without knowing what the command
// accepts; CheckAgainst does that afterwards. Options may therefore stand before the command as
// well as after it.
CommandLine Parse(const std::vector<std::string> &args)
{
    CommandLine c;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // "--level=-20" as well as "--level -20".
        std::optional<std::string> attached;
        // Split at the first equals sign, so a value may contain further ones. The value is taken
        // before the name is cut, since the cut removes it from a.
        if (StartsWith(a, "--") && a.find('=') != std::string::npos) {
            attached = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
        }
        const OptionSyntax *o = FindOption(a);
        // A separate value may start with one dash but not with two: "--level -20" works, "--level
        // --play" is a missing value. An attached one is not tested for this.
        if (o && o->german) {
            // A value never looks like an option, and no file is called "".
            if (!attached && (i + 1 >= args.size() || StartsWith(args[i + 1], "--")))
                Bad(a + " braucht einen Wert", a + " needs a value");
            // Moving i on here keeps the value from being read as an argument of its own.
            const std::string value = attached ? *attached : args[++i];
            // A lone dash means standard output. Any other name with a leading dash is more likely
            // a forgotten file name followed by an option; "./-x.wav" gets past the check.
            if (a == "-o" && (value.empty() || (value[0] == '-' && value != "-")))
                Bad("-o braucht einen Dateinamen oder - (nicht '" + value + "')",
                    "-o needs a file name or - (not '" + value + "')");
            // A repeated option is refused rather than letting the last one win.
            if (c.options.count(a))
                Bad(a + " doppelt angegeben", a + " given twice");
            c.options[a] = value;
        } else if (o && attached) {
            Bad(a + " ist ein Schalter und nimmt keinen Wert", a + " is a switch and takes no value");
        } else if (o) {
            if (c.options.count(a))
                Bad(a + " doppelt angegeben", a + " given twice");
            // Switches go into the same map as options with values, so the checks for doubles and
            // for the command's options cover them too.
            c.options[a] = "1";
        } else if (StartsWith(a, "--") || (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9'))) {
            // A lone dash and anything like "-5" fall through to the plain arguments; other words
            // with a leading dash are taken for mistyped options.
            Bad("Unbekannte Option '" + a + "' (siehe --help)", "unknown option '" + a + "' (see --help)");
        } else if (c.command.empty()) {
            // The first plain word is the command, the later ones keep their order.
            c.command = a;
        } else {
            c.plain.push_back(a);
        }
    }
    return c;
}

// Whether --help or --version stands where an option may (not as a value).
std::string AskedFor(const std::vector<std::string> &args)
{
    // Runs before Parse, so help is given even when the rest of the line is wrong.
    for (size_t i = 0; i < args.size(); ++i) {
        const OptionSyntax *o = FindOption(args[i]);
        if (o && o->german) {
            // The word after an option with a value is passed over: "--level --help" shows no help
            // but goes on to Parse, which reports the missing value.
            ++i;
            continue;
        }
        if (args[i] == "--help" || args[i] == "-h")
            return "--help";
        if (args[i] == "--version")
            return args[i];
    }
    return std::string();
}

// Every option belongs to the command, the plain arguments are as many as it takes.
void CheckAgainst(const CommandLine &c, const Command &command)
{
    // Alternatives are allowed one by one here; that only one of them may be given is not checked
    // at this point.
    std::vector<std::string> allowed;
    for (const std::string option : command.options)
        for (const std::string &name : Split(option, '|'))
            allowed.push_back(name);
    for (const auto &[name, value] : c.options)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            Bad(name + " gilt nicht für '" + c.command + "'", name + " does not apply to '" + c.command + "'");
    // The number of plain arguments is the number of words in the German placeholder text: "F1 F2"
    // would ask for two. A placeholder must therefore not contain a space, and the English text
    // needs as many words.
    size_t plainArguments = 0;
    for (const std::string &word : Split(command.plainGerman, ' '))
        plainArguments += word.empty() ? 0 : 1;
    if (c.plain.size() != plainArguments) {
        // When the command takes no plain arguments, a wrong count means there is at least one, so
        // the message has a word to show.
        const std::string first = c.plain.empty() ? std::string() : c.plain[0];
        if (plainArguments == 0)
            Bad("Überzähliges Argument '" + first + "'", "unexpected argument '" + first + "'");
        if (plainArguments == 1)
            Bad("'" + c.command + "' braucht genau ein Argument", "'" + c.command + "' needs exactly one argument");
        Bad("'" + c.command + "' braucht genau " + Num(int64_t(plainArguments)) + " Argumente: " + command.plainGerman,
            "'" + c.command + "' needs exactly " + Num(int64_t(plainArguments)) + " arguments: " + command.plainEnglish);
    }
    // Runs after the check above, so a command without these options is told that they do not
    // apply, not that --play is missing.
    for (const char *level : {"--amplitude", "--volume"})
        if (c.has(level) && !c.has("--play"))
            Bad(std::string(level) + " gilt nur mit --play", std::string(level) + " needs --play");
}

// The program's own error texts are German; the line adds what they mean.
const char *EnglishFor(const AppError &e)
{
    // The first match wins, and a cast also matches derived classes: a class derived from another
    // in this list must be asked for before it. Errors of other kinds get the plain word at the
    // end.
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

namespace renderkit {
// EnglishFor is visible in this source alone; this passes it on to the other sources of renderkit.
const char *EnglishOf(const AppError &e) { return EnglishFor(e); }
} // namespace renderkit

std::string RenderHelp() { return HelpText(); }

// Alternatives are returned as separate names. An unknown command gives an empty list, not an
// error; signal commands are asked for with both words.
std::vector<std::string> RenderOptionsOf(const std::string &command)
{
    std::vector<std::string> names;
    if (const Command *c = FindCommand(command))
        for (const std::string option : c->options)
            for (const std::string &name : Split(option, '|'))
                names.push_back(name);
    return names;
}

// The names in the order of the usage text, signal kinds with both words.
std::vector<std::string> RenderCommands()
{
    std::vector<std::string> names;
    for (const Command *c : Commands())
        names.push_back(c->name);
    return names;
}

// Reads the arguments, finds the command, checks, plans and runs, in that order, so a wrong
// command line is reported before any work starts. Returns 0 for help and version, 2 for a wrong
// command line, 1 for work that failed, and otherwise what RunJob returns.
int RunRender(const std::vector<std::string> &args, const RenderIo &io)
{
    try {
        const std::string asked = AskedFor(args);
        if (asked == "--help") {
            std::fputs(HelpText().c_str(), io.out);
            return 0;
        }
        if (asked == "--version") {
            std::fprintf(io.out, "quenlo-render %s\n", QUENLO_VERSION);
            return 0;
        }
        CommandLine c = Parse(args);
        if (c.command.empty())
            Bad("Was soll erzeugt werden? (--help)", "nothing to render (--help)");
        // "signal sweep" arrives as the command "signal" with "sweep" as its first plain argument.
        // The kind moves into the command's name and out of the plain arguments, which must happen
        // before CheckAgainst counts them.
        if (c.command == "signal") {
            // "signal KIND": the kind names the command the rest is checked against.
            if (c.plain.empty())
                Bad("signal braucht eine Art: sine, sweep, noise, polarity, channels",
                    "signal needs a kind: sine, sweep, noise, polarity, channels");
            const std::string kind = c.plain.front();
            c.plain.erase(c.plain.begin());
            c.command += ' ' + kind;
            if (!FindCommand(c.command))
                Bad("Unbekanntes Signal '" + kind + "' (sine, sweep, noise, polarity, channels)",
                    "unknown signal '" + kind + "' (sine, sweep, noise, polarity, channels)");
        }
        const Command *command = FindCommand(c.command);
        if (!command)
            Bad("Unbekannter Befehl '" + c.command + "' (--help)", "unknown command '" + c.command + "' (--help)");
        CheckAgainst(c, *command);
        // A plan may already do the long part of the work, as measure does, so its errors can be
        // work errors as well as usage errors.
        Job job = command->plan(c, io);
        return RunJob(c, job, io);
    } catch (const UsageError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", e.german.c_str(), e.english.c_str());
        return 2;
    } catch (const WorkError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", e.german.c_str(), e.english.c_str());
        return 1;
    } catch (const AppError &e) {
        std::fprintf(io.err, "quenlo-render: %s (%s)\n", e.message().c_str(), EnglishFor(e));
        return 1;
    } catch (const std::bad_alloc &) {
        // This handler must stand before the one for std::exception, which would also match and
        // print the library's own text.
        std::fprintf(io.err, "quenlo-render: %s (out of memory)\n", OutOfMemoryError().message().c_str());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(io.err, "quenlo-render: %s\n", e.what());
        return 1;
    }
}
