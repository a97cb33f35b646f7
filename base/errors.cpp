/*
 * Fills in the message texts of the error classes and implements the integer arithmetic that
 * throws them. Each class passes its text to AppError, which keeps it for message() and what().
 * The checked functions either return the exact result or throw, so a caller never gets a wrapped
 * or cut value.
 */
#include "base/errors.h"

#include <cmath>
#include <limits>

AppError::AppError(std::string message) : m_message(std::move(message)) {}

RangeError::RangeError() : AppError("Fehler bei Bereichsprüfung") {}
OverflowError::OverflowError() : AppError("Integerüberlauf") {}
DivisionByZeroError::DivisionByZeroError() : AppError("Division durch Null") {}
InvalidOperationError::InvalidOperationError()
    : AppError("Ungültige Gleitkommaoperation") {}

// The offending text is quoted as given: "12x" read as Integer gives "'12x' ist kein gültiger
// Integerwert".
ConversionError::ConversionError(Kind kind, const std::string &text)
    : AppError("'" + text + (kind == Integer ? "' ist kein gültiger Integerwert" : "' ist kein gültiger Gleitkommawert")) {}

FileCreateError::FileCreateError(const std::string &fileName)
    : AppError("Datei " + fileName + " kann nicht erstellt werden") {}

OutOfMemoryError::OutOfMemoryError()
    : AppError("Expandieren des Speicher-Stream wegen Speichermangel nicht möglich") {}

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

// Takes 64 bits so that the test sees the value before it is narrowed: 40000 throws instead of
// turning into -25536.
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
    // Follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4. NaN
    // fails both comparisons below, so the negated test catches it.
    const long double r = nearbyintl(v);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        throw RangeError();
    return static_cast<int64_t>(r);
}

} // namespace checked
