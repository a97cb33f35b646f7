#include "base/numbertext.h"

#include "base/errors.h"

#include <QLocale>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

QChar DecimalSeparator()
{
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QChar('.') : p.at(0);
}

namespace {

// value rounded to `decimals` places, halves away from zero, as digits.
QString roundedDigits(long double value, int decimals)
{
    // Print far more digits than the value holds, so that the decision to
    // round up is made on its exact decimal expansion.
    const long double a = fabsl(value);
    const int len = snprintf(nullptr, 0, "%.*Lf", decimals + 40, a);
    std::string buf(static_cast<size_t>(len) + 1, '\0');
    snprintf(buf.data(), buf.size(), "%.*Lf", decimals + 40, a);
    QString s = QString::fromLatin1(buf.c_str());
    const int dot = s.indexOf(QLatin1Char('.'));
    QString intPart = s.left(dot);
    QString frac = s.mid(dot + 1);
    QString kept = intPart + frac.left(decimals);
    const bool up = frac.at(decimals) >= QLatin1Char('5');
    if (up) {
        int i = kept.size() - 1;
        while (i >= 0) {
            if (kept[i] == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
                --i;
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            kept.prepend(QLatin1Char('1'));
    }
    return kept; // digits with the last `decimals` being the fraction
}

} // namespace

QString FormatWhole(long double value)
{
    QString digits = roundedDigits(value, 0);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (value < 0 && digits != QLatin1String("0"))
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString FormatUpTo3(long double value)
{
    QString digits = roundedDigits(value, 3);
    QString intPart = digits.left(digits.size() - 3);
    QString frac = digits.right(3);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString out = intPart;
    if (!frac.isEmpty())
        out += DecimalSeparator() + frac;
    if (value < 0 && out != QLatin1String("0"))
        out.prepend(QLatin1Char('-'));
    return out;
}

bool TryStrToInt(const QString &text, int32_t &value)
{
    // Decimal digits with an optional sign, and blanks around them, like the
    // classic conversion; also "$hex" is accepted there, which nobody types.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // An optional sign and ASCII digits only: the conversion below would
    // stop quietly at a NUL and accept what came before it.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        const bool sign = i == 0 && (c == u'+' || c == u'-') && t.size() > 1;
        if (!sign && (c < u'0' || c > u'9'))
            return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const QString &text)
{
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw ConversionError(ConversionError::Integer, text);
    return v;
}

int32_t SpinTextValue(const QString &text, int32_t lowerLimit)
{
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : lowerLimit;
}

long double StrToFloat(const QString &text)
{
    const QString t = text.trimmed();
    const QChar sep = QLocale().decimalPoint().isEmpty() ? QChar('.') : QLocale().decimalPoint().at(0);
    // Only digits, one separator, an optional sign and exponent; no grouping.
    QString normal;
    bool seenSep = false;
    for (int i = 0; i < t.size(); ++i) {
        QChar c = t.at(i);
        if (c == sep && !seenSep) {
            normal += QLatin1Char('.');
            seenSep = true;
        } else if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
                   || c == QLatin1Char('e') || c == QLatin1Char('E')) {
            normal += c;
        } else {
            throw ConversionError(ConversionError::Float, text);
        }
    }
    if (normal.isEmpty())
        throw ConversionError(ConversionError::Float, text);
    const std::string s = normal.toStdString();
    char *end = nullptr;
    errno = 0;
    // Qt switches the C library to the user's locale; parse in the C locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const long double v = strtold_l(s.c_str(), &end, cLocale);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v))
        throw ConversionError(ConversionError::Float, text);
    return v;
}
