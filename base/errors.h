#pragma once
// The program's error hierarchy. Messages are the German texts the user sees
// in the error box; a handler that raises one is abandoned, the program goes on.

#include <cstdint>
#include <exception>
#include <string>

class AppError : public std::exception {
public:
    // `message` in UTF-8.
    explicit AppError(std::string message);
    const std::string &message() const { return m_message; }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// "Fehler bei Bereichsprüfung"
class RangeError : public AppError {
public:
    RangeError();
};

// "Integerüberlauf"
class OverflowError : public AppError {
public:
    OverflowError();
};

// "Division durch Null"
class DivisionByZeroError : public AppError {
public:
    DivisionByZeroError();
};

// A floating-point operation without a defined result (the log of a number
// that is not positive, for example).
class InvalidOperationError : public AppError {
public:
    InvalidOperationError();
};

// "'%s' ist kein gültiger Integerwert" / "... Gleitkommawert"
class ConversionError : public AppError {
public:
    enum Kind { Integer, Float };
    ConversionError(Kind kind, const std::string &text);
};

// "Datei %s kann nicht erstellt werden"
class FileCreateError : public AppError {
public:
    explicit FileCreateError(const std::string &fileName);
};

// "Expandieren des Speicher-Stream wegen Speichermangel nicht möglich"
class OutOfMemoryError : public AppError {
public:
    OutOfMemoryError();
};

// Checked integer arithmetic: overflow raises OverflowError, never wraps.
namespace checked {
int32_t add(int32_t a, int32_t b);
int32_t sub(int32_t a, int32_t b);
int32_t mul(int32_t a, int32_t b);
int64_t add64(int64_t a, int64_t b);
int64_t mul64(int64_t a, int64_t b);
// Narrows to the 16-bit sample range or raises RangeError.
int16_t to16(int64_t v);
// Narrows to 32 bits or raises RangeError.
int32_t to32(int64_t v);
// Round to nearest, ties to even, as a 64-bit integer; raises RangeError
// for values that do not fit (and for NaN).
int64_t round(long double v);
} // namespace checked
