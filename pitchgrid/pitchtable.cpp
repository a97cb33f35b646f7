/*
 * Fills the pitch grid with whole frequencies as text. Each column starts at an octave of the
 * reference and climbs by repeated multiplication; decimal rounding then reads those texts back
 * and rewrites them. The mode text decides separately how many rows there are and whether to
 * round.
 */
#include "pitchgrid/pitchtable.h"

#include "base/errors.h"
#include "base/numbertext.h"

#include <cmath>

std::string FirstWord(std::string_view text)
{
    return std::string(text.substr(0, text.find(' ')));
}

double StepFrequency(int steps, int rows, double start)
{
    // Ten-digit approximations of the 12th, 24th and 200th root of 2.
    const double ratio = rows < 20 ? 1.059463094 : rows < 30 ? 1.029302237 : 1.003471749;
    double v = start;
    for (int i = 0; i < steps; ++i)
        v = static_cast<double>(static_cast<long double>(v) * static_cast<long double>(ratio));
    return v;
}

PitchTable ComputePitchTable(int rows, int32_t reference, bool noteNames)
{
    static const char *const names[13] = {" a1", nullptr, " h1", " c2", nullptr, " d2", nullptr,
                                          " e2", " f2", nullptr, " g2", nullptr, " a2"};
    PitchTable table(11);
    for (int c = 10; c >= 0; --c) {
        // For 440 Hz, column 10 starts at 14080, column 5 at 440 and column 0 at 13.75.
        const double base = static_cast<double>(checked::mul(reference, 32)) / static_cast<double>(1 << (10 - c));
        std::vector<std::string> &column = table[size_t(c)];
        column.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const double v = StepFrequency(r, rows, base);
            // With 440 Hz and 13 rows, column 10 ends at 21096 in row 7; rows 8 to 12 stay empty.
            // As a positive pitch only rises down the column, no filled cell follows an empty one,
            // which RoundDecimalTable relies on.
            if (v >= 22001) {
                column.emplace_back();
                continue;
            }
            std::string cell = std::to_string(static_cast<int64_t>(std::nearbyint(v)));
            if (c == 5 && rows == 13 && noteNames && names[r])
                cell += names[r];
            column.push_back(std::move(cell));
        }
    }
    return table;
}

void RoundDecimalTable(PitchTable &table)
{
    // Bottom up, so that the cell above is still unrounded when it is read. The test r <
    // column.size() ends the loop for an empty column, where size() - 1 wraps round.
    for (std::vector<std::string> &column : table)
        for (size_t r = column.size() - 1; r >= 1 && r < column.size(); --r) {
            if (column[r].empty())
                continue;
            const int32_t d = StrToInt(FirstWord(column[r]));
            const int32_t u = StrToInt(FirstWord(column[r - 1]));
            const int32_t diff = checked::sub(d, u);
            int32_t step = 0;
            for (int32_t s : {1000, 500, 100, 50, 10})
                if (diff > s) {
                    step = s;
                    break;
                }
            if (step == 0)
                continue;
            // 561 under 530 differs by 31, so the step is 10 and the cell becomes 560. A
            // difference of 10 or less leaves the cell alone.
            const int64_t rounded = checked::round(static_cast<long double>(d) / step) * step;
            column[r] = std::to_string(rounded);
        }
}

PitchMode ModeOf(std::string_view t)
{
    auto contains = [t](std::string_view part) { return t.find(part) != std::string_view::npos; };
    PitchMode m;
    m.decimal = contains("Dez");
    if (contains("Halb")) {
        m.rows = 13;
    } else if (contains("Viertel")) {
        m.rows = 25;
        m.toTop = true;
    } else if (contains("1/20")) {
        m.rows = 200;
        m.toTop = true;
    }
    return m;
}
