#pragma once
// The table of the pitch grid: eleven octave columns, each divided into equal
// steps (half tones, quarter tones or 1/200 octave), anchored on the
// reference pitch in column 5, with note names and decimal rounding.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text before the first blank ("440 a1" → "440").
std::string FirstWord(std::string_view text);

// start × ratio × ratio × … (steps times), the ratio chosen by the row count;
// each product in extended precision, stored as a double.
double StepFrequency(int steps, int rows, double start);

// Cells by column, then row.
using PitchTable = std::vector<std::vector<std::string>>;

// The table of `rows` rows (13, 25 or 200) for a reference pitch in Hz; note names in column 5 of
// the 13-row table when `noteNames`. Raises the overflow error when the
// reference × 32 leaves 32 bits.
PitchTable ComputePitchTable(int rows, int32_t reference, bool noteNames);

// Rounds every cell but row 0 to a step of 10 … 1000 chosen by its distance
// to the unrounded cell above, bottom up. A filled cell under an empty one
// raises the conversion error; the cells rounded so far stay rounded.
void RoundDecimalTable(PitchTable &table);

// What a mode text asks for, by the substrings it contains.
struct PitchMode {
    int rows = 0;          // 0: leave the table as it is
    bool toTop = false;    // move the window to the top of the screen
    bool decimal = false;  // "Dez": rounded, no note names, reference 500
};
PitchMode ModeOf(std::string_view modeText);
