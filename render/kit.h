#pragma once
// What quenlo-render's commands share: the command table's rows, the parsed
// command line and the one option reader, bad arguments and failures, where
// the bytes go and the progress line. Standard C++ only.

#include "base/safefile.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AppError;
struct RenderIo;

namespace renderkit {

// --- Texts ---------------------------------------------------------------------

// Numbers as the messages write them: whole; %g (six digits); %.12g; fixed
// decimals. German() writes a decimal comma.
std::string Num(int64_t v);
std::string G(double v);
std::string G12(double v);
std::string Fixed(double v, int decimals);
std::string German(std::string text);
// Lower case, for the ASCII letters and the German umlauts.
std::string Lower(std::string_view text);
bool EndsWithNoCase(std::string_view text, std::string_view end);
// Split at every `separator`.
std::vector<std::string> Split(std::string_view text, char separator);
std::string Join(const std::vector<std::string> &parts, std::string_view separator);

// --- Errors ----------------------------------------------------------------------

// A bad argument: German and English in one line, exit status 2.
struct UsageError {
    std::string german;
    std::string english;
};

[[noreturn]] inline void Bad(std::string german, std::string english)
{
    throw UsageError{std::move(german), std::move(english)};
}

// A failure while working (a file that cannot be written, no sound
// output): German and English in one line, exit status 1.
struct WorkError {
    std::string german;
    std::string english;
};

// What one of the program's own (German) error texts means in English.
const char *EnglishOf(const AppError &e);

// What a system error means, in German and in English.
std::pair<std::string, std::string> Reason(int error);

// --- The command line --------------------------------------------------------------

// The parsed command line: the command, its plain arguments and its options.
struct CommandLine {
    std::string command;
    std::vector<std::string> plain;
    std::map<std::string, std::string> options; // switches map to "1"

    bool has(const char *name) const { return options.count(name) != 0; }
    std::string value(const char *name, const std::string &fallback = "") const
    {
        const auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
};

// An option: its name, and the placeholder of its value in German and
// English (none: a switch).
struct OptionSyntax {
    const char *name;
    const char *german;
    const char *english;
};
const OptionSyntax *FindOption(std::string_view name);

// A number an option takes, named in German and English for the messages.
// The tones' numbers say what is wrong in the program's own words; the test
// signals' say the range.
struct Quantity {
    const char *option;
    const char *german;
    const char *english;
    bool signalStyle = false;
};

// Whole numbers as C reads them, with blanks around and a "+" allowed; false
// for anything else or what does not fit.
bool ParseWhole(std::string_view text, int64_t &value);
bool ParseUnsigned(std::string_view text, uint64_t &value);

// The one reader of whole numbers: `text` for `what`, in low..high.
int64_t Whole(const std::string &text, const Quantity &what, int64_t low, int64_t high);
// The option's whole number, or `fallback` when it is not given.
int64_t WholeOption(const CommandLine &c, const Quantity &what, int64_t low, int64_t high, int64_t fallback);

// A decimal number of the pitch grid and the chords: point or comma, read as
// the windows read their fields.
long double WindowDecimal(const std::string &text, const char *option);

// --- Where the bytes go ------------------------------------------------------------

// Whether a name stands for what takes bytes as they come (a device, FIFO,
// socket or pipe that exists), not for a file to be written whole.
bool WrittenInto(const std::string &name);

// Where the bytes go: standard output (also when named by a file name such
// as /dev/stdout), or a file (see FileWriter). A failure says which file and why.
class Destination {
public:
    Destination(std::string target, FILE *out);
    void open();
    void write(const char *data, int64_t size);
    void commit();

private:
    [[noreturn]] void failStream();
    [[noreturn]] void fail(bool creating);

    std::string m_target;
    FILE *m_out;
    bool m_stream;
    FileWriter m_file;
};

// Shows how far a long job has come, on a terminal only, once it has taken
// longer than the delay.
class Progress {
public:
    Progress(FILE *err, int delayMs);
    ~Progress();
    void at(int64_t done, int64_t total);

private:
    using Clock = std::chrono::steady_clock;
    FILE *m_err;
    bool m_show;
    int m_delay;
    Clock::time_point m_start, m_last;
    bool m_shown = false;
};

} // namespace renderkit
