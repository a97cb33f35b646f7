#include "base/numbertext.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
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
