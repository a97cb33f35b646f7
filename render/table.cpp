// quenlo-render table: the pitch grid's table of the window "Tonhöhe
// bestimmen", as text.

#include "pitchgrid/pitchtable.h"
#include "render/tonekit.h"

#include <climits>
#include <utility>

namespace renderkit {

namespace {

const Quantity kReference{"--reference", "Kammerton", "reference pitch"};

// Collapses runs of blanks into one and drops them at the ends.
std::string Simplified(const std::string &text)
{
    std::string blanks = text;
    for (char &ch : blanks)
        if (ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f')
            ch = ' ';
    // Neighbouring blanks make Split return empty words; skipping them leaves one blank between
    // words, so "Dezimal  1/20" becomes "Dezimal 1/20".
    std::string out;
    for (const std::string &word : Split(blanks, ' '))
        if (!word.empty())
            out += (out.empty() ? "" : " ") + word;
    return out;
}

Job PlanTable(const CommandLine &c, const RenderIo &)
{
    // Compared with the lowercased argument, so an alias must be written in lower case here, and
    // its second half must be one of kModes.
    static const std::pair<const char *, const char *> kAliases[] = {{"halbtoene", "Halbtöne"},
                                                                     {"viertelstoene", "Viertelstöne"},
                                                                     {"dezimal-halb", "Dezimal Halb"},
                                                                     {"dezimal-viertel", "Dezimal Viertel"},
                                                                     {"dezimal-1/20", "Dezimal  1/20"}};
    static const char *const kModes[] = {"Halbtöne", "Viertelstöne", "Dezimal Halb", "Dezimal Viertel", "Dezimal  1/20"};
    const std::string given = c.value("--mode", "Halbtöne");
    std::string mode = given;
    for (const auto &[alias, name] : kAliases)
        if (Lower(given) == alias)
            mode = name;
    // The window's "Dezimal  1/20" has two spaces; one will do.
    bool known = false;
    // Both sides are simplified, but case still counts: "Dezimal Halb" matches and "dezimal halb"
    // does not. On a match the mode takes the exact spelling of the list, which ModeOf and the
    // search for "Dez" below then receive.
    for (const char *m : kModes)
        if (Simplified(m) == Simplified(mode)) {
            mode = m;
            known = true;
        }
    if (!known)
        Bad("--mode: Unbekannte Unterteilung '" + given
                + "' (Halbtöne, Viertelstöne, \"Dezimal Halb\", \"Dezimal Viertel\", \"Dezimal 1/20\")",
            "--mode: unknown mode '" + given
                + "' (halbtoene, viertelstoene, dezimal-halb, dezimal-viertel, dezimal-1/20)");
    const PitchMode m = ModeOf(mode);
    // The table multiplies the reference by 32 in 32 bits.
    const auto reference = int32_t(WholeOption(c, kReference, INT32_MIN / 32, INT32_MAX / 32, m.decimal ? 500 : 440));
    const PitchTable table = Checked("--reference " + Num(reference), "Kammertöne von 1 bis 10000 Hz passen immer",
                                     "reference pitches from 1 to 10000 Hz always fit", [&] {
                                         PitchTable t = ComputePitchTable(m.rows, reference,
                                                                          mode.find("Dez") == std::string::npos);
                                         // Rounded inside the check, so that an AppError from the
                                         // rounding is also reported as an error of --reference.
                                         if (m.decimal)
                                             RoundDecimalTable(t);
                                         return t;
                                     });
    const char *separator = c.has("--csv") ? "," : "\t";
    Job job;
    // A text job: no files or frames are set, only the text built below.
    job.sound = false;
    for (int r = 0; r < m.rows; ++r) {
        std::vector<std::string> row;
        // The table is stored by column, each with its own length. A column that ends early gives
        // empty cells, so each line keeps its 11 fields and the separators stay aligned.
        for (size_t col = 0; col < 11; ++col)
            row.push_back(size_t(r) < table[col].size() ? table[col][size_t(r)] : std::string());
        job.text += Join(row, separator) + '\n';
    }
    return job;
}

} // namespace

constinit const Command kTableCommand{"table", "", "", {"--mode", "--reference", "--csv", "-o"}, PlanTable};

} // namespace renderkit
