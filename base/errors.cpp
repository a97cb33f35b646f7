#include "base/errors.h"

#include <QLocale>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

AppError::AppError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

RangeError::RangeError() : AppError(QStringLiteral("Fehler bei Bereichsprüfung")) {}
OverflowError::OverflowError() : AppError(QStringLiteral("Integerüberlauf")) {}
DivisionByZeroError::DivisionByZeroError() : AppError(QStringLiteral("Division durch Null")) {}
InvalidOperationError::InvalidOperationError()
    : AppError(QStringLiteral("Ungültige Gleitkommaoperation")) {}

ConversionError::ConversionError(Kind kind, const QString &text)
    : AppError(kind == Integer ? QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text)
                               : QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text)) {}

FileCreateError::FileCreateError(const QString &fileName)
    : AppError(QStringLiteral("Datei %1 kann nicht erstellt werden").arg(fileName)) {}

OutOfMemoryError::OutOfMemoryError()
    : AppError(QStringLiteral("Expandieren des Speicher-Stream wegen Speichermangel nicht möglich")) {}

namespace checked {

namespace {

// The compiler's overflow builtins, which report instead of wrapping.
template <typename T, typename Builtin>
T Checked(T a, T b, Builtin overflows)
{
    T r;
    if (overflows(a, b, &r))
        throw OverflowError();
    return r;
}

} // namespace

int32_t add(int32_t a, int32_t b) { return Checked(a, b, [](auto x, auto y, auto *r) { return __builtin_add_overflow(x, y, r); }); }
int32_t sub(int32_t a, int32_t b) { return Checked(a, b, [](auto x, auto y, auto *r) { return __builtin_sub_overflow(x, y, r); }); }
int32_t mul(int32_t a, int32_t b) { return Checked(a, b, [](auto x, auto y, auto *r) { return __builtin_mul_overflow(x, y, r); }); }
int64_t add64(int64_t a, int64_t b) { return Checked(a, b, [](auto x, auto y, auto *r) { return __builtin_add_overflow(x, y, r); }); }
int64_t mul64(int64_t a, int64_t b) { return Checked(a, b, [](auto x, auto y, auto *r) { return __builtin_mul_overflow(x, y, r); }); }

int16_t to16(int64_t v)
{
    if (v < -32768 || v > 32767)
        throw RangeError();
    return static_cast<int16_t>(v);
}

int32_t to32(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw RangeError();
    return static_cast<int32_t>(v);
}

int64_t round(long double v)
{
    const long double r = nearbyintl(v);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        throw RangeError();
    return static_cast<int64_t>(r);
}

} // namespace checked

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
