#pragma once
// Numbers as text, both ways: reading whole and decimal numbers with the
// program's German error texts, and formatting with the classic patterns,
// using the user's decimal separator.

#include <QString>
#include <cstdint>

// Text to number conversions with the German error texts.
int32_t StrToInt(const QString &text);
// Like StrToInt, but returns false instead of raising.
bool TryStrToInt(const QString &text, int32_t &value);
// A spin edit's text as its value: the whole number it holds, or the lower
// limit for any other text.
int32_t SpinTextValue(const QString &text, int32_t lowerLimit);
// Reads a decimal number with the user's decimal separator.
long double StrToFloat(const QString &text);

// Pattern "0": rounded to a whole number, halves away from zero, no separators.
QString FormatWhole(long double value);
// Pattern "0.###": at most three decimals, trailing zeros dropped, halves away
// from zero; no separator when nothing is left after it.
QString FormatUpTo3(long double value);
// The separator in use ("," on German systems).
QChar DecimalSeparator();
