/*
 * Turns a finished test into a Result, writes it as CSV text and reads such text back. Writer and
 * reader share one fixed layout: a signature line, six key lines, the column heads, then the
 * thresholds. The reader takes the lines in that order and gives up at the first bad one, with a
 * German message that names the line.
 */
#include "hearingtest/results.h"

#include <charconv>
#include <sstream>

namespace hearing {

namespace {

// These hints are data as well as text to read: the parser compares them character by character,
// so a reworded hint makes files written earlier fail. They must hold no comma, because Fields
// knows no quoting.
constexpr const char *kNotHeard = "nicht gehört bis zur Obergrenze";
constexpr const char *kBelowFloor = "bis zur untersten Stufe gehört";
constexpr const char *kUncertain = "unsicher: die Antworten ergaben keine feste Schwelle";

// Starts with one empty field and opens another at each comma, so "links,1000,-75," gives four
// fields, the last one empty, and an empty line gives one.
std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The whole text must be the number: "12x" stops before the end and fails, as do an empty text, a
// leading blank or a plus sign. `out` may already hold a value outside the range when this returns
// false.
bool Whole(const std::string &text, int low, int high, int &out)
{
    const char *end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && rest == end && out >= low && out <= high;
}

} // namespace

Result ResultOf(const Procedure &procedure, const std::string &when)
{
    // The values go in by position, in the order of Result's members; the two ears have the same
    // type, so swapping them would still compile.
    return Result{when, procedure.ceilingDb(), procedure.reliability(Ear::Left), procedure.reliability(Ear::Right),
                  procedure.thresholds()};
}

std::string ResultCsv(const Result &r)
{
    std::ostringstream out;
    out << "quenlo-hoertest,1\n"
        << "zeit," << r.when << '\n'
        << "obergrenze_dbfs," << r.ceilingDb << '\n'
        << "fangversuche_links," << r.left.catchTrials << '\n'
        << "fehlalarme_links," << r.left.falseAlarms << '\n'
        << "fangversuche_rechts," << r.right.catchTrials << '\n'
        << "fehlalarme_rechts," << r.right.falseAlarms << '\n'
        << "ohr,frequenz_hz,schwelle_dbfs,hinweis\n";
    for (const Threshold &t : r.thresholds) {
        out << (t.ear == Ear::Left ? "links" : "rechts") << ',' << t.frequency << ',';
        if (t.levelDb)
            out << *t.levelDb;
        // One hint per line, and uncertain wins over the other two. A line without a level gets a
        // hint in either case, which the parser insists on.
        out << ',' << (t.uncertain ? kUncertain : !t.levelDb ? kNotHeard : t.belowFloor ? kBelowFloor : "") << '\n';
    }
    return out.str();
}

std::optional<Result> ParseResultCsv(const std::string &text, std::string &error)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line break; a text that ends in one adds no empty line.
    if (!line.empty())
        lines.push_back(line);
    auto fail = [&](size_t index, const std::string &what) {
        error = "Zeile " + std::to_string(index + 1) + ": " + what;
        return std::nullopt;
    };
    // Eight lines are the signature, the six keys and the column heads, so the fixed indexes up to
    // 7 below exist.
    if (lines.size() < 8 || lines[0] != "quenlo-hoertest,1")
        return fail(0, "keine Hörtest-Ergebnisse dieses Programms");
    Result r;
    const char *keys[] = {"zeit", "obergrenze_dbfs", "fangversuche_links", "fehlalarme_links", "fangversuche_rechts",
                          "fehlalarme_rechts"};
    // Runs parallel to `keys`, so both must change together. The null entry belongs to "zeit",
    // which is stored as text and never reaches Whole.
    int *numbers[] = {nullptr, &r.ceilingDb, &r.left.catchTrials, &r.left.falseAlarms, &r.right.catchTrials,
                      &r.right.falseAlarms};
    for (size_t k = 0; k < 6; ++k) {
        const std::vector<std::string> f = Fields(lines[k + 1]);
        if (f.size() != 2 || f[0] != keys[k])
            return fail(k + 1, std::string("erwartet: ") + keys[k]);
        if (k == 0) {
            r.when = f[1];
            if (r.when.size() > 64)
                return fail(k + 1, "Zeit zu lang");
        } else if (!Whole(f[1], k == 1 ? kFloorDb : 0, k == 1 ? kHighestCeilingDb : 100000, *numbers[k])) {
            return fail(k + 1, "keine gültige Zahl: " + f[1].substr(0, 40));
        }
    }
    if (lines[7] != "ohr,frequenz_hz,schwelle_dbfs,hinweis")
        return fail(7, "Spaltenköpfe fehlen");
    for (size_t i = 8; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const std::vector<std::string> f = Fields(lines[i]);
        if (f.size() != 4)
            return fail(i, "vier Felder erwartet");
        Threshold t;
        if (f[0] == "links")
            t.ear = Ear::Left;
        else if (f[0] == "rechts")
            t.ear = Ear::Right;
        else
            return fail(i, "Ohr ist links oder rechts");
        if (!Whole(f[1], 1, 100000, t.frequency))
            return fail(i, "keine gültige Frequenz: " + f[1].substr(0, 40));
        // Parsed into a local first, so that t.levelDb stays empty unless the field holds a valid
        // level.
        int level = 0;
        t.uncertain = f[3] == kUncertain;
        if (f[2].empty()) {
            if (f[3] != kNotHeard && !t.uncertain)
                return fail(i, "Schwelle fehlt");
        } else if (Whole(f[2], kFloorDb, kHighestCeilingDb, level)) {
            t.levelDb = level;
            t.belowFloor = f[3] == kBelowFloor;
            // A level may stand without a hint, but not beside kNotHeard, which would contradict
            // it.
            if (!f[3].empty() && !t.belowFloor && !t.uncertain)
                return fail(i, "unbekannter Hinweis");
        } else {
            return fail(i, "keine gültige Schwelle: " + f[2].substr(0, 40));
        }
        r.thresholds.push_back(t);
        // Checked after adding: 1000 thresholds pass, the 1001st fails.
        if (r.thresholds.size() > 1000)
            return fail(i, "zu viele Zeilen");
    }
    return r;
}

std::string ResultFileName(const std::string &when, const char *extension)
{
    // Digits and dashes only: no other character reaches a file name.
    std::string name = "hoertest-";
    for (char c : when) {
        if (c == 'T')
            name += '-';
        else if ((c >= '0' && c <= '9') || c == '-')
            name += c;
    }
    return name + '.' + extension;
}

} // namespace hearing
