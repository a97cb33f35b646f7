#pragma once
// Numbers as text, both ways: reading whole and decimal numbers with the
// program's German error texts, and formatting with the classic patterns,
// using the user's decimal separator. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

// Text to number conversions with the German error texts.
int32_t StrToInt(std::string_view text);
// Like StrToInt, but returns false instead of raising.
bool TryStrToInt(std::string_view text, int32_t &value);
// A spin edit's text as its value: the whole number it holds, or the lower
// limit for any other text.
int32_t SpinTextValue(std::string_view text, int32_t lowerLimit);
// Reads a decimal number with the user's decimal separator, or with the one given.
long double StrToFloat(std::string_view text);
long double StrToFloat(std::string_view text, std::string_view separator);

// Pattern "0": rounded to a whole number, halves away from zero, no separators.
std::string FormatWhole(long double value);
// Pattern "0.###": at most three decimals, trailing zeros dropped, halves away
// from zero; no separator when nothing is left after it.
std::string FormatUpTo3(long double value);

// The separator in use ("," on German systems): one character, UTF-8. The
// windows take it from the user's locale at start-up; "." until then.
const std::string &DecimalSeparator();
void SetDecimalSeparator(std::string separator);

// `text` without the blanks around it: the ASCII ones and Unicode's other
// spaces (no-break space, the typographic spaces, ideographic space).
std::string_view Trimmed(std::string_view text);
