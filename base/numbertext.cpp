#include "base/numbertext.h"

#include "base/errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

std::string &Separator()
{
    static std::string separator = ".";
    return separator;
}

// value rounded to `decimals` places, halves away from zero, as digits.
std::string roundedDigits(long double value, int decimals)
{
    // Print far more digits than the value holds, so that the decision to
    // round up is made on its exact decimal expansion.
    const long double a = fabsl(value);
    const int len = snprintf(nullptr, 0, "%.*Lf", decimals + 40, a);
    std::string s(static_cast<size_t>(len) + 1, '\0');
    snprintf(s.data(), s.size(), "%.*Lf", decimals + 40, a);
    s.resize(static_cast<size_t>(len));
    const size_t dot = s.find('.');
    std::string kept = s.substr(0, dot) + s.substr(dot + 1, static_cast<size_t>(decimals));
    if (s[dot + 1 + static_cast<size_t>(decimals)] >= '5') {
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9')
            kept[--i] = '0';
        if (i == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i - 1];
    }
    return kept; // digits with the last `decimals` being the fraction
}

// The length of a blank that starts `text`, or 0.
size_t BlankAt(std::string_view t)
{
    if (t.empty())
        return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    auto starts = [&](std::string_view p) { return t.substr(0, p.size()) == p; };
    if (starts("\xC2\x85") || starts("\xC2\xA0"))
        return 2;
    if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") || starts("\xE2\x80\xAF")
        || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80"))
        return 3;
    if (t.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(t[1]) == 0x80
        && static_cast<unsigned char>(t[2]) >= 0x80 && static_cast<unsigned char>(t[2]) <= 0x8A)
        return 3; // U+2000..U+200A
    return 0;
}

// The length of a blank that ends `text`, or 0.
size_t BlankBefore(std::string_view t)
{
    for (size_t n = 1; n <= 3 && n <= t.size(); ++n)
        if (BlankAt(t.substr(t.size() - n)) == n)
            return n;
    return 0;
}

} // namespace

const std::string &DecimalSeparator() { return Separator(); }

void SetDecimalSeparator(std::string separator)
{
    Separator() = separator.empty() ? std::string(".") : std::move(separator);
}

std::string_view Trimmed(std::string_view t)
{
    while (const size_t n = BlankAt(t))
        t.remove_prefix(n);
    while (const size_t n = BlankBefore(t))
        t.remove_suffix(n);
    return t;
}

std::string FormatWhole(long double value)
{
    std::string digits = roundedDigits(value, 0);
    while (digits.size() > 1 && digits[0] == '0')
        digits.erase(0, 1);
    if (value < 0 && digits != "0")
        digits.insert(digits.begin(), '-');
    return digits;
}

std::string FormatUpTo3(long double value)
{
    const std::string digits = roundedDigits(value, 3);
    std::string intPart = digits.substr(0, digits.size() - 3);
    std::string frac = digits.substr(digits.size() - 3);
    while (intPart.size() > 1 && intPart[0] == '0')
        intPart.erase(0, 1);
    if (intPart.empty())
        intPart = "0";
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string out = intPart;
    if (!frac.empty())
        out += DecimalSeparator() + frac;
    if (value < 0 && out != "0")
        out.insert(out.begin(), '-');
    return out;
}

bool TryStrToInt(std::string_view text, int32_t &value)
{
    // Decimal digits with an optional sign, and blanks around them, like the
    // classic conversion; also "$hex" is accepted there, which nobody types.
    const std::string t(Trimmed(text));
    if (t.empty())
        return false;
    // An optional sign and ASCII digits only: the conversion below would
    // stop quietly at a NUL and accept what came before it.
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool sign = i == 0 && (c == '+' || c == '-') && t.size() > 1;
        if (!sign && (c < '0' || c > '9'))
            return false;
    }
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno == ERANGE || end != t.c_str() + t.size() || v < std::numeric_limits<int32_t>::min()
        || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(std::string_view text)
{
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw ConversionError(ConversionError::Integer, std::string(text));
    return v;
}

int32_t SpinTextValue(std::string_view text, int32_t lowerLimit)
{
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : lowerLimit;
}

long double StrToFloat(std::string_view text) { return StrToFloat(text, DecimalSeparator()); }

long double StrToFloat(std::string_view text, std::string_view sep)
{
    const std::string_view t = Trimmed(text);
    // Only digits, one separator, an optional sign and exponent; no grouping.
    std::string normal;
    bool seenSep = false;
    for (size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (!seenSep && t.substr(i, sep.size()) == sep) {
            normal += '.';
            seenSep = true;
            i += sep.size();
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')
            normal += c;
        else
            throw ConversionError(ConversionError::Float, std::string(text));
        ++i;
    }
    if (normal.empty())
        throw ConversionError(ConversionError::Float, std::string(text));
    char *end = nullptr;
    errno = 0;
    // The windows switch the C library to the user's locale; parse in the C locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const long double v = strtold_l(normal.c_str(), &end, cLocale);
    if (end != normal.c_str() + normal.size() || errno == ERANGE || !std::isfinite(v))
        throw ConversionError(ConversionError::Float, std::string(text));
    return v;
}
