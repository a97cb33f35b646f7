/*
 * Turns command-line text into checked values and writes bytes out, with errors worded in German
 * and English. Whole and WindowDecimal refuse bad text with a UsageError; Destination throws a
 * WorkError, with the cause taken from Reason. A Destination decides once, when it is made,
 * whether it feeds the standard output stream or a file of its own, and its open, write and commit
 * follow that choice. Progress keeps the time of its last output to limit how often it prints.
 */
#include "render/kit.h"

#include "base/errors.h"
#include "base/numbertext.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace renderkit {

// --- Texts ---------------------------------------------------------------------

std::string Num(int64_t v) { return std::to_string(v); }

namespace {
std::string Printed(const char *format, int precision, double v)
{
    // A double printed with %.*f can have 309 digits before the point, which still fits with up to
    // 200 decimals; longer output would be cut off, not overrun.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, precision, v);
    return buffer;
}
} // namespace

std::string G(double v) { return Printed("%.*g", 6, v); }
std::string G12(double v) { return Printed("%.*g", 12, v); }
std::string Fixed(double v, int decimals) { return Printed("%.*f", decimals, v); }

// Replaces every point, so pass it a formatted number and not a whole message, whose file names
// would change too.
std::string German(std::string text)
{
    for (char &c : text)
        if (c == '.')
            c = ',';
    return text;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z')
            out[i] = char(c + 32);
        // Latin-1's capitals À..Þ (but ×) in UTF-8: C3 80..C3 9E.
        if (c == 0xC3 && i + 1 < out.size()) {
            // The lower-case letter is 0x20 further on in the second byte: Ä, C3 84, becomes ä, C3
            // A4. ß is C3 9F and lies outside the range, and × is C3 97. A lone C3 at the end is
            // left as it is.
            const auto n = static_cast<unsigned char>(out[i + 1]);
            if (n >= 0x80 && n <= 0x9E && n != 0x97)
                out[i + 1] = char(n + 0x20);
            ++i;
        }
    }
    return out;
}

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size()
           && strncasecmp(text.data() + text.size() - end.size(), end.data(), end.size()) == 0;
}

// Returns at least one part: empty text gives one empty string, and a,,b gives three with the
// middle one empty. Callers that cannot use empty parts must check for them.
std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

std::string Join(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

// --- Errors ----------------------------------------------------------------------

std::pair<std::string, std::string> Reason(int error)
{
    switch (error) {
    case ENOSPC:
        return {"kein Platz mehr auf dem Datenträger", "no space left on the device"};
    case EDQUOT:
        return {"Speicherkontingent erschöpft", "disk quota exceeded"};
    case EFBIG:
        return {"Datei zu groß für das Dateisystem", "file too large for the file system"};
    case EACCES:
    case EPERM:
        return {"keine Berechtigung", "permission denied"};
    case EROFS:
        return {"Dateisystem nur lesbar", "read-only file system"};
    case ENOENT:
    case ENOTDIR:
        return {"Ordner nicht vorhanden", "no such folder"};
    case EISDIR:
        return {"ist ein Ordner", "is a folder"};
    case EPIPE:
        return {"der Empfänger hat die Pipe geschlossen", "the reader closed the pipe"};
    case EBADF:
        return {"nicht zum Schreiben geöffnet", "not open for writing"};
    case EIO:
        return {"Ein-/Ausgabefehler", "input/output error"};
    default:
        return {"Systemfehler " + Num(error), std::strerror(error)};
    }
}

// --- The command line --------------------------------------------------------------

namespace {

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
    {"--silence", "MS", "MS"},
    {"--sweep", "DATEI", "FILE"},
    {"--from", "HZ", "HZ"},
    {"--to", "HZ", "HZ"},
    {"--smoothing", "0|1/48|1/24|1/12|1/6|1/3", "0|1/48|1/24|1/12|1/6|1/3"},
    {"--window", "MS", "MS"},
    {"--sink", "NAME", "NAME"},
    {"--source", "NAME", "NAME"},
    {"--channel", "left|right|both", "left|right|both"},
    {"--uncorrelated", nullptr, nullptr},
    {"--plot", "DATEI.png", "FILE.png"},
};

// The digits of a whole number with blanks around and an optional sign
// ("+" always, "-" where `negative`), or empty.
std::string WholeDigits(std::string_view text, bool negative, bool &minus)
{
    // The blanks go first, then one sign at most: " +42 " gives 42, while +-5 and a lone sign give
    // an empty string. `minus` may be set even then, so the caller looks at the string first.
    const std::string_view t = Trimmed(text);
    minus = false;
    size_t i = 0;
    if (!t.empty() && (t[0] == '+' || (negative && t[0] == '-'))) {
        minus = t[0] == '-';
        i = 1;
    }
    if (i == t.size())
        return std::string();
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return std::string();
    return std::string(t.substr(i));
}

} // namespace

const OptionSyntax *FindOption(std::string_view name)
{
    for (const OptionSyntax &o : kOptions)
        if (name == o.name)
            return &o;
    return nullptr;
}

namespace {
// The one digit reader of both: what WholeDigits leaves, in range or refused.
template <typename T>
bool ParseDigits(std::string_view text, T &value)
{
    bool minus = false;
    std::string digits = WholeDigits(text, std::is_signed_v<T>, minus);
    if (digits.empty())
        return false;
    // from_chars takes a minus but no plus, which is why the sign was removed and a minus is put
    // back. Reading with the sign also lets the smallest value through: -9223372036854775808 has
    // no positive counterpart in 64 bits.
    if (minus)
        digits.insert(0, 1, '-');
    T v{};
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Digits that overflow the type end here, and `value` is left unchanged.
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return false;
    value = v;
    return true;
}
} // namespace

bool ParseWhole(std::string_view text, int64_t &value) { return ParseDigits(text, value); }
bool ParseUnsigned(std::string_view text, uint64_t &value) { return ParseDigits(text, value); }

int64_t Whole(const std::string &text, const Quantity &what, int64_t low, int64_t high)
{
    const std::string option = what.option;
    if (what.signalStyle) {
        int64_t v = 0;
        if (!ParseWhole(text, v) || v < low || v > high)
            Bad(option + ": '" + text + "' ist keine ganze Zahl von " + Num(low) + " bis " + Num(high),
                option + ": '" + text + "' is not a whole number from " + Num(low) + " to " + Num(high));
        return v;
    }
    // This style reads 32 bits, whatever the limits are; the one above has the full 64. Text that
    // is no number and a number out of range get different messages here, one message there.
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        Bad(option + ": " + ConversionError(ConversionError::Integer, text).message(),
            option + " " + what.english + ": '" + text + "' is not a whole number in " + Num(low) + ".." + Num(high));
    if (v < low || v > high)
        Bad(option + " " + what.german + ": " + text + " außerhalb von " + Num(low) + ".." + Num(high),
            option + " " + what.english + ": " + text + " out of range " + Num(low) + ".." + Num(high));
    return v;
}

int64_t WholeOption(const CommandLine &c, const Quantity &what, int64_t low, int64_t high, int64_t fallback)
{
    return c.has(what.option) ? Whole(c.value(what.option), what, low, high) : fallback;
}

long double WindowDecimal(const std::string &text, const char *option)
{
    // 440,5 and 440.5 read alike. The reader's own exception is turned into a UsageError that
    // names the option.
    std::string dotted = text;
    for (char &ch : dotted)
        if (ch == ',')
            ch = '.';
    try {
        // The program's reader with the point as the separator.
        return StrToFloat(dotted, ".");
    } catch (const ConversionError &e) {
        Bad(std::string(option) + ": " + e.message(), std::string(option) + ": '" + text + "' is not a number");
    }
}

// --- Where the bytes go ------------------------------------------------------------

bool WrittenInto(const std::string &name)
{
    struct stat st;
    // stat follows links, so a link to a device counts as the device. A name that does not exist
    // gives false and is left to be created as a file.
    return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// IsStream gets m_target, not the parameter: the members are initialised in their declared order,
// and the text has been moved out of `target` by then.
Destination::Destination(std::string target, FILE *out)
    : m_target(std::move(target)), m_out(out), m_stream(IsStream(m_target, fileno(out)))
{
}

void Destination::open()
{
    if (!m_stream && !m_file.open(m_target, FileWriter::Others::WriteInto))
        fail(true);
}

void Destination::write(const char *data, int64_t size)
{
    if (m_stream) {
        // Output is buffered here, so a full disk may show up only at the flush in commit; without
        // that call the error would be missed.
        if (std::fwrite(data, 1, size_t(size), m_out) != size_t(size))
            failStream();
    } else if (!m_file.write(data, size)) {
        fail(false);
    }
}

void Destination::commit()
{
    if (m_stream) {
        if (std::fflush(m_out) != 0)
            failStream();
    } else if (!m_file.commit()) {
        fail(false);
    }
}

void Destination::failStream()
{
    // errno is read before anything else can change it.
    const auto [german, english] = Reason(errno);
    throw WorkError{"Schreibfehler auf der Standardausgabe: " + german, "write error on standard output: " + english};
}

void Destination::fail(bool creating)
{
    if (m_file.problem() == FileWriter::Problem::OtherOwner)
        throw WorkError{"Datei " + m_target
                            + " gehört einem anderen Benutzer und wird nicht ersetzt; bitte einen anderen Namen wählen",
                        "the file " + m_target + " belongs to another user and is not replaced; choose another name"};
    const auto [german, english] = Reason(m_file.systemError());
    throw WorkError{"Datei " + m_target + " kann nicht " + (creating ? "erstellt" : "geschrieben") + " werden: " + german,
                    std::string("cannot ") + (creating ? "create" : "write") + " the file " + m_target + ": " + english};
}

Progress::Progress(FILE *err, int delayMs)
    : m_err(err), m_show(isatty(fileno(err)) != 0), m_delay(delayMs), m_start(Clock::now())
{
}

Progress::~Progress()
{
    // Ends the line that the carriage returns kept open; without output there is no line to end.
    if (m_shown)
        std::fputs("\n", m_err);
}

void Progress::at(int64_t done, int64_t total)
{
    if (!m_show || total <= 0)
        return;
    const auto now = Clock::now();
    // Nothing appears during the delay, even at the end, so a quick job stays quiet. After that at
    // least 200 ms lie between two prints, except that the final one is let through to show 100 %.
    // m_last is read only once it has been set.
    if (now - m_start < std::chrono::milliseconds(m_delay)
        || (m_shown && done < total && now - m_last < std::chrono::milliseconds(200)))
        return;
    m_last = now;
    m_shown = true;
    // Rounded down: 999 of 1000 shows 99, and 100 appears only when `done` reaches the total. The
    // fixed width makes the new text cover the previous one.
    std::fprintf(m_err, "\rquenlo-render: %3d %%", int(done * 100 / total));
    std::fflush(m_err);
}

} // namespace renderkit
