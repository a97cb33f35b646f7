#pragma once
// Arbitrary-precision integers and fixed-point reals, for the few samples
// whose rounding double precision cannot decide. Slow and simple on purpose:
// schoolbook arithmetic on 32-bit limbs, series with proven error bounds.

#include <cstdint>
#include <vector>

namespace bigreal {

class BigInt {
public:
    BigInt() = default;
    BigInt(int64_t v); // NOLINT: integers convert
    static BigInt FromU128(unsigned __int128 v, bool negative = false);
    static BigInt From128(__int128 v);

    bool isZero() const { return m_mag.empty(); }
    bool negative() const { return m_neg; }
    bool odd() const { return !m_mag.empty() && (m_mag[0] & 1u); }
    // Bits of the magnitude (0 for zero).
    int bitLength() const;
    // The nearest double to the value (for estimates only).
    double toDouble() const;

    BigInt operator-() const;
    friend BigInt operator+(const BigInt &a, const BigInt &b);
    friend BigInt operator-(const BigInt &a, const BigInt &b);
    friend BigInt operator*(const BigInt &a, const BigInt &b);
    // Multiplied by 2^bits; bits < 0 divides, rounding toward minus infinity.
    BigInt shifted(int bits) const;
    // Truncating division by a small positive divisor.
    BigInt dividedBy(uint32_t d) const;
    // Truncating division (quotient toward zero, remainder with a's sign).
    static void DivMod(const BigInt &a, const BigInt &b, BigInt &quotient, BigInt &remainder);
    // Rounded toward minus infinity.
    static BigInt FloorDiv(const BigInt &a, const BigInt &b);

    friend int Compare(const BigInt &a, const BigInt &b);
    friend bool operator==(const BigInt &a, const BigInt &b) { return Compare(a, b) == 0; }
    friend bool operator<(const BigInt &a, const BigInt &b) { return Compare(a, b) < 0; }

private:
    static int CompareMagnitude(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);
    static std::vector<uint32_t> AddMagnitude(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);
    // a - b for |a| >= |b|.
    static std::vector<uint32_t> SubMagnitude(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);
    void trim();

    bool m_neg = false;
    std::vector<uint32_t> m_mag; // little-endian limbs, no leading zero limbs
};

// A real x as the integer X ≈ x · 2^p, p fractional bits. Every function
// below returns a value within 2^-p · 4 of the real result for the ranges
// its comment names (truncation steps are counted in the definitions; guard
// bits absorb them), so that a caller working at p bits may rely on a total
// error of a small multiple of 2^-p times the magnitudes it multiplies in.
struct Fixed {
    BigInt v;
    int p = 0;
};

// n / d rounded toward minus infinity, d != 0.
Fixed Ratio(const BigInt &n, const BigInt &d, int p);
Fixed Mul(const Fixed &a, const Fixed &b);
// a / b (b far from 0), truncated.
Fixed Div(const Fixed &a, const Fixed &b);
Fixed Add(const Fixed &a, const Fixed &b);
Fixed Sub(const Fixed &a, const Fixed &b);
Fixed Scaled(const Fixed &a, const BigInt &k); // a · k exactly

Fixed Pi(int p);
Fixed Ln2(int p);
// sin(2πu) for any u: the whole turns drop out exactly.
Fixed Sin2Pi(const Fixed &u);
// e^x for |x| < 2^20.
Fixed Exp(const Fixed &x);
// ln x for x > 2^-30 and below 2^60.
Fixed Ln(const Fixed &x);

// The nearest double, near enough for an estimate and the same on every machine.
double ToDouble(const Fixed &x);

// Floor of the fixed value, as an integer, and what is left (in [0, 1)).
BigInt FloorOf(const Fixed &x);
Fixed FractionOf(const Fixed &x);

} // namespace bigreal
