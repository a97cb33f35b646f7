#pragma once
// Number formatting with the classic patterns, using the user's decimal separator.

#include <QString>

// Pattern "0": rounded to a whole number, halves away from zero, no separators.
QString FormatWhole(long double value);
// Pattern "0.###": at most three decimals, trailing zeros dropped, halves away
// from zero; no separator when nothing is left after it.
QString FormatUpTo3(long double value);
// The separator in use ("," on German systems).
QChar DecimalSeparator();
