// The test signals: every sample against an independent 400-bit reference
// (MPFR), exact ties, the multiprecision path on its own, the sweep's phase,
// noise spectra and seeds, the inverse filter, the file headers.

#include "testsignal/bigreal.h"
#include "testsignal/testsignal.h"
#include "testsignal/wavformat.h"
#include "kit/fft.h"

#include <QTest>

#include <cstring>
#include <gmp.h>
#include <mpfr.h>
#include <random>

using namespace testsignal;

// Compares rendered test signals, byte for byte, with a reference worked out from the defining
// formulas in MPFR at 400 bits. Settings go to a Renderer and to Expected, which takes the exact
// value from Ideal, scales it and rounds it once; CheckFrames sets the two side by side. Noise has
// no such reference and is judged by spectrum, level, seed and fade instead. The integer
// arithmetic of the multiprecision path is held against GMP, and the inverse filter and file
// headers have tests of their own. Registering the settings as a metatype lets them travel through
// the data columns.
Q_DECLARE_METATYPE(SignalSettings)

namespace {

// Far beyond the 53 bits of a double and the 128 bits of the integers fed in, so SetInt loses
// nothing and the roundings on the way stay far below a sample's last bit.
constexpr mpfr_prec_t kBits = 400;

// Owns one MPFR number for the length of a scope. The conversion lets an Mp stand directly as an
// argument of the mpfr functions. A fresh one holds NaN until it is set.
struct Mp {
    mpfr_t v;
    Mp() { mpfr_init2(v, kBits); }
    ~Mp() { mpfr_clear(v); }
    // A copy would share the limb memory, and the second destructor would free it again.
    Mp(const Mp &) = delete;
    operator mpfr_ptr() { return v; }
};

int64_t Pow10(int k)
{
    // Zero or a negative k gives 1. The result fits up to k = 18; ParseDecimal's limit of nine
    // places keeps the callers well inside that.
    int64_t r = 1;
    while (k-- > 0)
        r *= 10;
    return r;
}

void SetInt(mpfr_t r, __int128 x)
{
    // hi · 2^64 + lo, exactly.
    const bool negative = x < 0;
    // Negating in unsigned arithmetic also covers the most negative value, whose magnitude 2^127
    // has no signed counterpart. For x = -1 it gives 0 - (2^128 - 1), which wraps to 1.
    const unsigned __int128 m = negative ? (unsigned __int128)0 - (unsigned __int128)x : (unsigned __int128)x;
    Mp lo;
    mpfr_set_ui(r, (unsigned long)(m >> 64), MPFR_RNDN);
    mpfr_mul_2ui(r, r, 64, MPFR_RNDN);
    mpfr_set_ui(lo, (unsigned long)m, MPFR_RNDN);
    mpfr_add(r, r, lo, MPFR_RNDN);
    if (negative)
        mpfr_neg(r, r, MPFR_RNDN);
}

void SetDecimal(mpfr_t r, const Decimal &d)
{
    // 997.25 is held as 99725 units with 2 places, so it becomes 99725 / 100. The integers go in
    // exactly and the division rounds once, at the precision of r.
    mpfr_set_si(r, long(d.units), MPFR_RNDN);
    mpfr_div_ui(r, r, (unsigned long)Pow10(d.places), MPFR_RNDN);
}

// sin(2π·x/u) for integers x and u.
void SinTurns(mpfr_t r, __int128 x, unsigned long u)
{
    // mpfr_sinu takes the angle as a fraction of a turn, so no rounded π enters and special angles
    // come out exact: a twelfth of a turn gives precisely 1/2, which the tests of ties rely on.
    Mp X;
    SetInt(X, x);
    mpfr_sinu(r, X, u, MPFR_RNDN);
}

// A · s(n) · g(n) of the definitions, at 400 bits.
void Ideal(mpfr_t y, const SignalSettings &s, int64_t n, int channel, int64_t frames)
{
    // v gathers the result: first the shape of the signal, then a factor for a fade at either end,
    // and last the amplitude. Angles are kept as integer fractions of a turn wherever the
    // definition allows it.
    const int64_t R = s.rate;
    Mp v, t;
    mpfr_set_ui(v, 1, MPFR_RNDN);
    switch (s.kind) {
    case Kind::Sine: {
        // sin(2π·(F·n/R + φ/360)), both decimals over one power of ten.
        const int p = std::max(s.frequency.places, s.phase.places);
        // 997.25 Hz with a phase of 33.3° takes p = 2, so F = 99725 and phi = 3330. Over the
        // common denominator 360·R·10^p the turns are F·360·n + phi·R. The numerator needs 128
        // bits because n can be large.
        const __int128 F = __int128(s.frequency.units) * Pow10(p - s.frequency.places);
        const __int128 phi = __int128(s.phase.units) * Pow10(p - s.phase.places);
        SinTurns(v, F * 360 * n + phi * R, (unsigned long)(360 * R * Pow10(p)));
        break;
    }
    case Kind::LinearSweep: {
        // sin(2π·(F1·t + (F2 - F1)·t²/(2T))), t = n/R.
        const int p = std::max(s.f1.places, s.f2.places);
        // The duration is T / q seconds. Bringing both terms over 2·T·R²·10^p leaves integers:
        // with 100 Hz, 5000.5 Hz and 0.1 s, p = 1, F1 = 1000, F2 = 50005, T = 1 and q = 10.
        const __int128 F1 = __int128(s.f1.units) * Pow10(p - s.f1.places);
        const __int128 F2 = __int128(s.f2.units) * Pow10(p - s.f2.places);
        const __int128 T = s.seconds.units, q = Pow10(s.seconds.places);
        SinTurns(v, 2 * F1 * T * R * n + (F2 - F1) * q * n * n, (unsigned long)(2 * T * R * R * Pow10(p)));
        break;
    }
    case Kind::ExpSweep: {
        // sin(2π·F1·T/L·(e^(t·L/T) - 1)), L = ln(F2/F1).
        Mp f1, f2, T, L, c;
        // F1 and F2 have to differ, since L = 0 would end in 0/0. For a downward sweep L is
        // negative, but so is the expm1 term, and the phase stays positive.
        SetDecimal(f1, s.f1);
        SetDecimal(f2, s.f2);
        SetDecimal(T, s.seconds);
        mpfr_div(L, f2, f1, MPFR_RNDN);
        mpfr_log(L, L, MPFR_RNDN);
        mpfr_mul_si(c, L, long(n), MPFR_RNDN);
        mpfr_div_si(c, c, long(R), MPFR_RNDN);
        mpfr_div(c, c, T, MPFR_RNDN);
        // Close to the start the exponent is tiny, and e^x - 1 taken in two steps would cancel
        // most of its digits; expm1 keeps them.
        mpfr_expm1(c, c, MPFR_RNDN);
        mpfr_mul(c, c, f1, MPFR_RNDN);
        mpfr_mul(c, c, T, MPFR_RNDN);
        mpfr_div(c, c, L, MPFR_RNDN);
        // c counts whole turns here, hence the divisor 1.
        mpfr_sinu(v, c, 1, MPFR_RNDN);
        break;
    }
    case Kind::Polarity: {
        // cos²(π·1000·(t - t_k)) within half a millisecond of t_k = (2k+1)/4.
        const int64_t k = (2 * n) / R;
        const __int128 x = __int128(2000) * n - __int128(500) * (2 * k + 1) * R; // 500·(t - t_k) in 1/(4R)
        // A quarter turn, x = ±R, is where the cosine reaches zero, so the pulse joins the silence
        // without a step. At 48 kHz that is 24 frames either side of the peak.
        if (x < -R || x > R) {
            mpfr_set_ui(v, 0, MPFR_RNDN);
        } else {
            Mp X;
            SetInt(X, x);
            mpfr_cosu(v, X, (unsigned long)(4 * R), MPFR_RNDN);
            mpfr_sqr(v, v, MPFR_RNDN);
        }
        break;
    }
    case Kind::Channels: {
        // Bursts of 1 kHz, 200 ms with 10 ms ramps sin²(π·Δ/0.02), in every
        // two seconds: left at 0.25 s, right at 1.0 and 1.4 s.
        const int64_t inCycle = n % (2 * R);
        // Silence unless a burst below covers the frame. The right channel's two bursts end and
        // begin 0.2 s apart, so at most one of them sets v.
        mpfr_set_ui(v, 0, MPFR_RNDN);
        const QList<int> starts = channel == 0 ? QList<int>{25} : QList<int>{100, 140}; // hundredths
        for (int b : starts) {
            // Counting in units of 1/(100·R) s keeps the start times whole: the burst lasts 20·R
            // units and a ramp R units.
            const int64_t into = 100 * inCycle - int64_t(b) * R; // 100·R·(τ - start)
            if (into < 0 || into > 20 * R)
                continue;
            // The tone runs on n rather than on the place in the cycle. Both give the same phase,
            // as two seconds hold 2000 whole periods.
            SinTurns(v, __int128(1000) * n, (unsigned long)R);
            // Distance to the nearer end, so one formula serves both ramps. At 8 kHz, frame 8040
            // of the right channel is 4000 units into its burst: 4000/32000 is an eighth of a
            // turn, and sin² makes the gain 1/2.
            const int64_t edge = std::min(into, 20 * R - into);
            if (edge < R) {
                SinTurns(t, edge, (unsigned long)(4 * R));
                mpfr_sqr(t, t, MPFR_RNDN);
                mpfr_mul(v, v, t, MPFR_RNDN);
            }
        }
        break;
    }
    default:
        // QFAIL records the failure and returns from this helper alone, with y not set, so noise
        // settings must not be sent through CheckFrames.
        QFAIL("no reference for noise");
    }
    // Both ends are tried for each frame, so where the fades overlap the two gains multiply. The
    // first and last frames have m = 0 and come out as zero.
    if (s.fadeMs.units > 0) {
        // sin²(π·m/(2N)) for the m-th frame from either end below N = R·ms/1000.
        for (int64_t m : {n, frames - 1 - n}) {
            // x/u is m/(4N) of a turn, and 4x < u says m < N without a division. For 20 ms at 48
            // kHz, N = 960; at m = 480, x = 480000 and u = 3840000, an eighth of a turn and a gain
            // of 1/2.
            const __int128 x = __int128(m) * 1000 * Pow10(s.fadeMs.places);
            const __int128 u = __int128(4) * R * s.fadeMs.units;
            if (4 * x < u) {
                SinTurns(t, x, (unsigned long)u);
                mpfr_sqr(t, t, MPFR_RNDN);
                mpfr_mul(v, v, t, MPFR_RNDN);
            }
        }
    }
    // A = 10^(level/20).
    Mp a;
    // A level of -20 becomes 10^-1. The amplitude is applied unrounded, so the rounding in
    // Expected is the one that decides the sample.
    SetDecimal(a, s.level);
    mpfr_div_ui(a, a, 20, MPFR_RNDN);
    mpfr_exp10(a, a, MPFR_RNDN);
    mpfr_mul(y, v, a, MPFR_RNDN);
}

// The sample the definitions ask for, as its bytes.
QByteArray Expected(const SignalSettings &s, int64_t n, int channel, int64_t frames)
{
    Mp y;
    Ideal(y, s, n, channel, frames);
    QByteArray bytes;
    if (s.bits == 32) {
        // Goes from 400 bits to a float in one rounding; passing through a double would round
        // twice and could land on the neighbouring float.
        const float f = mpfr_get_flt(y, MPFR_RNDN);
        bytes.resize(4);
        std::memcpy(bytes.data(), &f, 4);
        return bytes;
    }
    // Full scale is 2^(bits-1) - 1 for both signs: 32767 for 16 bits, 8388607 for 24. At amplitude
    // 1 the lowest code, -32768 or -8388608, is therefore not reached.
    mpfr_mul_ui(y, y, (1ul << (s.bits - 1)) - 1, MPFR_RNDN);
    mpfr_rint(y, y, MPFR_RNDN); // halves to even
    const long v = mpfr_get_si(y, MPFR_RNDN);
    // Low byte first, as the sample lies in the file. The shifts on a negative v bring down its
    // two's complement bits.
    for (int i = 0; i < s.bits / 8; ++i)
        bytes.append(char((v >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray Render(Renderer &r, const SignalSettings &s, int64_t first, int32_t count)
{
    // The buffer must hold count frames of all channels, as render is given no size of its own to
    // check against.
    QByteArray out(count * s.channels * BytesPerSample(s), '\0');
    r.render(first, count, out.data());
    return out;
}

// Every sample of frames [first, first + count) against the reference.
void CheckFrames(const SignalSettings &s, int64_t first, int32_t count, bool allSlowly = false)
{
    Renderer r(s);
    // The switch has to be set before rendering. With it on, the double path decides nothing and
    // the multiprecision path is tested by itself.
    r.decideAllSlowly(allSlowly);
    const QByteArray out = Render(r, s, first, count);
    const int bytes = BytesPerSample(s);
    for (int32_t i = 0; i < count; ++i)
        for (int ch = 0; ch < s.channels; ++ch) {
            const QByteArray got = out.mid((i * s.channels + ch) * bytes, bytes);
            // The length comes from the renderer, so a fade-out is measured from the end of the
            // whole signal and not from the end of the checked span.
            const QByteArray want = Expected(s, first + i, ch, r.frames());
            // Comparing bytes is stricter than comparing values: for float samples even a zero
            // with the wrong sign counts as a mismatch. The first one ends the check.
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("frame %1 channel %2: %3, the reference %4")
                                     .arg(first + i)
                                     .arg(ch)
                                     .arg(QString::fromLatin1(got.toHex()), QString::fromLatin1(want.toHex()))));
        }
}

// The text must be one that ParseDecimal accepts, because the optional is dereferenced without a
// test.
Decimal D(const char *text) { return *ParseDecimal(text); }

SignalSettings Sine(const char *f, int rate, int bits, const char *level)
{
    // Duration, phase, channels, fade and dither stay as SignalSettings sets them; a test that
    // depends on one of these assigns it afterwards.
    SignalSettings s;
    s.kind = Kind::Sine;
    s.frequency = D(f);
    s.rate = rate;
    s.bits = bits;
    s.level = D(level);
    return s;
}

SignalSettings Sweep(Kind kind, const char *f1, const char *f2, const char *seconds, int rate, int bits)
{
    // The level is left at the default here, unlike in Sine.
    SignalSettings s;
    s.kind = kind;
    s.f1 = D(f1);
    s.f2 = D(f2);
    s.seconds = D(seconds);
    s.rate = rate;
    s.bits = bits;
    return s;
}

int32_t Sample24(const QByteArray &b, int i)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData()) + 3 * i;
    // The three bytes fill the top of the word and the arithmetic shift brings them down with the
    // sign: FF FF FF becomes 0xFFFFFF00 and then -1. The index counts samples, which equals frames
    // in the mono signal it is used on.
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
}

// A hexadecimal text with an optional sign, as the multiprecision path's integer.
bigreal::BigInt BigOf(const std::string &hex)
{
    bigreal::BigInt v;
    const bool negative = !hex.empty() && hex[0] == '-';
    // A minus sign moves the start to 1. Eight digits make 32 bits; a shorter last piece shifts by
    // its own length, so 17 digits are taken as 8, 8 and 1.
    for (size_t i = negative; i < hex.size(); i += 8) {
        const std::string part = hex.substr(i, 8);
        v = v.shifted(4 * int(part.size())) + bigreal::BigInt(int64_t(std::stoull(part, nullptr, 16)));
    }
    return negative ? -v : v;
}

// GMP's integer as the multiprecision path's.
bigreal::BigInt BigOf(const mpz_t z)
{
    // GMP allocates this text itself, so it has to go back through GMP's own release function with
    // its full size, terminator included, and not before BigOf has read it.
    char *text = mpz_get_str(nullptr, 16, z);
    const bigreal::BigInt v = BigOf(text);
    void (*release)(void *, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(text, std::strlen(text) + 1);
    return v;
}

// Every operation of the integer on a and b against GMP's; false with what differs in `why`.
bool AgreesWithGmp(const std::string &a, const std::string &b, std::string &why)
{
    mpz_t x, y, r1, r2;
    mpz_inits(x, y, r1, r2, nullptr);
    mpz_set_str(x, a.c_str(), 16);
    mpz_set_str(y, b.c_str(), 16);
    // Both sides start from the same hexadecimal text, so a wrong BigOf would also show up as a
    // difference here.
    const bigreal::BigInt ba = BigOf(a), bb = BigOf(b);
    std::vector<std::string> wrong;
    // Collects the name of each operation that differs instead of stopping, so one failing pair
    // reports everything that went wrong with it.
    const auto check = [&](const char *what, const bigreal::BigInt &ours, const mpz_t theirs) {
        if (!(ours == BigOf(theirs)))
            wrong.push_back(what);
    };
    mpz_add(r1, x, y);
    check("a + b", ba + bb, r1);
    mpz_sub(r1, x, y);
    check("a - b", ba - bb, r1);
    mpz_mul(r1, x, y);
    check("a * b", ba * bb, r1);
    // GMP raises an error on division by zero, so pairs such as a number and "00000000" skip the
    // divisions.
    if (mpz_sgn(y) != 0) {
        bigreal::BigInt q, r;
        // DivMod is held to truncation and FloorDiv to rounding down. They part when the signs
        // differ and a remainder is left: -7 by 2 gives -3 with remainder -1, but -4 as a floor.
        bigreal::BigInt::DivMod(ba, bb, q, r);
        mpz_tdiv_qr(r1, r2, x, y);
        check("quotient", q, r1);
        check("remainder", r, r2);
        mpz_fdiv_q(r1, x, y);
        check("floor division", bigreal::BigInt::FloorDiv(ba, bb), r1);
    }
    // Shifts just below, at and just above one 32-bit limb, and one just short of three. Shifting
    // right is a floor, so -1 stays -1.
    for (int bits : {1, 31, 32, 33, 95}) {
        mpz_mul_2exp(r1, x, mp_bitcnt_t(bits));
        check("a << bits", ba.shifted(bits), r1);
        mpz_fdiv_q_2exp(r1, x, mp_bitcnt_t(bits));
        check("a >> bits (floor)", ba.shifted(-bits), r1);
    }
    mpz_tdiv_q_ui(r1, x, 44100);
    check("a / 44100", ba.dividedBy(44100), r1);
    if ((Compare(ba, bb) > 0) != (mpz_cmp(x, y) > 0) || (Compare(ba, bb) == 0) != (mpz_cmp(x, y) == 0))
        wrong.push_back("compare");
    // mpz_sizeinbase reports 1 for zero, where bitLength has to say 0. The sign does not count
    // towards the length.
    if (ba.bitLength() != (mpz_sgn(x) ? int(mpz_sizeinbase(x, 2)) : 0))
        wrong.push_back("bit length");
    mpz_clears(x, y, r1, r2, nullptr);
    why.clear();
    for (const std::string &w : wrong)
        why += w + "; ";
    return wrong.empty();
}

} // namespace

class TestTestSignal : public QObject {
    Q_OBJECT

private slots:
    void decimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qlonglong>("units");
        QTest::addColumn<int>("places");
        QTest::newRow("whole") << "1000" << true << 1000ll << 0;
        QTest::newRow("negative") << "-3" << true << -3ll << 0;
        QTest::newRow("point") << "997.25" << true << 99725ll << 2;
        QTest::newRow("comma") << "0,5" << true << 5ll << 1;
        QTest::newRow("nine places") << "1.000000001" << true << 1000000001ll << 9;
        QTest::newRow("ten places") << "1.0000000001" << false << 0ll << 0;
        // This number would still fit in 64 bits, so what is refused is the count of digits and
        // not an overflow.
        QTest::newRow("nineteen digits") << "1234567890123456789" << false << 0ll << 0;
        QTest::newRow("exponent") << "1e3" << false << 0ll << 0;
        QTest::newRow("empty") << "" << false << 0ll << 0;
        QTest::newRow("sign only") << "-" << false << 0ll << 0;
        QTest::newRow("point only") << "." << false << 0ll << 0;
        QTest::newRow("two points") << "1.2.3" << false << 0ll << 0;
        QTest::newRow("space") << " 1" << false << 0ll << 0;
    }
    void decimals()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qlonglong, units);
        QFETCH(int, places);
        const auto d = ParseDecimal(text.toStdString());
        QCOMPARE(d.has_value(), valid);
        // The zeros in the rejected rows are placeholders; there is no value to compare when
        // parsing fails.
        if (valid) {
            QCOMPARE(d->units, units);
            QCOMPARE(d->places, places);
        }
    }

    // The integers of the multiprecision path against GMP: signs, limb
    // boundaries, and divisions whose first estimated quotient digit is one
    // too large even after the two-limb test (Knuth's "add back" step).
    void bigIntAgainstGmp_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("small") << "2a" << "7";
        QTest::newRow("signs") << "-2a" << "7";
        QTest::newRow("both negative") << "-100000000" << "-3";
        QTest::newRow("zero") << "0" << "-ffffffff";
        QTest::newRow("limb boundary") << "100000000" << "ffffffff";
        // Quotient 0, with the dividend handed back as the remainder.
        QTest::newRow("divisor larger") << "ffffffffffff" << "1000000000000000";
        // (2^32 - 1)² divided by 2^32 - 1: the remainder must be exactly zero.
        QTest::newRow("exact") << "fffffffe00000001" << "ffffffff";
        // 2^65 by 2^64 + 1: the leading limbs suggest 2, but twice the divisor is too large by 2,
        // so the quotient is 1 and the remainder 2^64 - 1.
        QTest::newRow("add back, two limbs") << "20000000000000000" << "10000000000000001";
        // 2^95 by 2^65 + 1 falls just short of 2^30, so the quotient is 2^30 - 1.
        QTest::newRow("add back, three limbs") << "800000000000000000000000" << "20000000000000001";
        QTest::newRow("add back, negative") << "-fffffffe0000000000000000" << "7fffffff0000000000000001";
    }
    void bigIntAgainstGmp()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        std::string why;
        QVERIFY2(AgreesWithGmp(a.toStdString(), b.toStdString(), why), why.c_str());
    }
    // And on random numbers of one to eight limbs, many of them with limbs
    // of all ones or all zeros, where estimates go wrong.
    void bigIntAgainstGmpAtRandom()
    {
        // The fixed seed makes a failing pair come back on the next run.
        std::mt19937_64 random(11);
        const char *limbs[] = {"00000000", "ffffffff", "80000000", "7fffffff", "00000001"};
        const auto number = [&] {
            // The sign is drawn apart from the digits, so a text like "-00000000" can occur and
            // has to equal plain zero.
            std::string text = random() % 2 ? "-" : "";
            const int count = int(random() % 8) + 1;
            for (int i = 0; i < count; ++i) {
                if (random() % 2) {
                    text += limbs[random() % 5];
                } else {
                    char limb[9];
                    std::snprintf(limb, sizeof limb, "%08x", uint32_t(random()));
                    text += limb;
                }
            }
            return text;
        };
        for (int i = 0; i < 3000; ++i) {
            const std::string a = number(), b = number();
            std::string why;
            QVERIFY2(AgreesWithGmp(a, b, why), (a + " and " + b + ": " + why).c_str());
        }
    }

    void frameCounts()
    {
        SignalSettings s;
        s.rate = 44100;
        s.seconds = D("0.00001"); // 0.441 frames
        QCOMPARE(FrameCount(s), 0);
        s.seconds = D("0.0000340"); // 1.4994
        QCOMPARE(FrameCount(s), 1);
        s.rate = 8000;
        // 0.5 goes down to 0 and 1.5 goes up to 2: together they tell halves to even from rounding
        // halves up or down.
        s.seconds = D("0.0000625"); // 0.5: halves to even
        QCOMPARE(FrameCount(s), 0);
        s.seconds = D("0.0001875"); // 1.5
        QCOMPARE(FrameCount(s), 2);
        s.seconds = D("600");
        s.rate = 192000;
        QCOMPARE(FrameCount(s), 115200000);
    }

    // Every sample is the reference's rounding of the exact value.
    void samplesAreTheRoundedIdeal_data()
    {
        QTest::addColumn<SignalSettings>("settings");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("sine 1 kHz, 48 kHz, 24 bits, -3 dB") << Sine("1000", 48000, 24, "-3") << 0 << 4800;
        // The same s is changed from row to row and copied into the row when it is streamed in. A
        // setting not assigned again carries over, so the order of these lines matters.
        SignalSettings s = Sine("997.25", 44100, 16, "-6.02");
        s.phase = D("33.3");
        s.channels = 1;
        QTest::newRow("sine 997.25 Hz, phase 33.3°, 16 bits mono") << s << 0 << 4410;
        // Twelve frames make one period, so frame 1 is at 30° and its value is 32767/2 = 16383.5,
        // an exact tie.
        QTest::newRow("sine 4 kHz at 48 kHz, 0 dB: exact ties") << Sine("4000", 48000, 16, "0") << 0 << 2400;
        QTest::newRow("sine 4 kHz at 48 kHz, 0 dB, 24 bits") << Sine("4000", 48000, 24, "0") << 0 << 240;
        QTest::newRow("sine 440 Hz at 8 kHz, -20 dB (A = 1/10)") << Sine("440", 8000, 24, "-20") << 0 << 8000;
        QTest::newRow("sine 12000.000001 Hz at 192 kHz, float") << Sine("12000.000001", 192000, 32, "-1") << 0 << 19200;
        QTest::newRow("sine 1 Hz at 96 kHz, float, -100 dB") << Sine("1", 96000, 32, "-100") << 0 << 9600;
        // Frame 172800000 is one hour in, some 3.6 million periods on, where an error in the phase
        // step would have had time to build up.
        QTest::newRow("sine 1 kHz, late frames") << Sine("1000.1", 48000, 24, "-0.5") << 172800000 << 2000;
        s = Sine("1000", 48000, 24, "-3");
        s.fadeMs = D("20");
        s.seconds = D("0.1");
        QTest::newRow("sine with 20 ms fades") << s << 0 << 4800;
        s = Sweep(Kind::ExpSweep, "20", "20000", "0.1", 48000, 24);
        QTest::newRow("exponential sweep 20 Hz to 20 kHz, 0.1 s") << s << 0 << 4800;
        s = Sweep(Kind::ExpSweep, "10", "24000", "10", 48000, 16);
        s.fadeMs = D("10.5");
        // The span runs from frame 65530 to 65549 and so passes 65536.
        QTest::newRow("exponential sweep, 16 bits, fade, across a restart") << s << 65530 << 20;
        QTest::newRow("exponential sweep, end of a 10 s one") << s << 479900 << 100;
        s = Sweep(Kind::ExpSweep, "1000", "100", "1", 96000, 32);
        QTest::newRow("exponential sweep downwards, float") << s << 0 << 9600;
        s = Sweep(Kind::LinearSweep, "100", "5000.5", "0.1", 44100, 24);
        s.fadeMs = D("5");
        QTest::newRow("linear sweep with fades") << s << 0 << 4410;
        // Continues from the linear sweep's settings at 24 bits. The fade has to go back to 0, or
        // it would shape the pulses at the ends of the signal.
        s.kind = Kind::Polarity;
        s.seconds = D("1");
        s.rate = 48000;
        s.fadeMs = D("0");
        QTest::newRow("polarity pulses at 48 kHz") << s << 11950 << 1000;
        s.rate = 44101;
        // A quarter of 44101 is 11025.25, so the peak of the pulse falls between two frames.
        QTest::newRow("polarity pulses at an odd rate") << s << 11000 << 1100;
        s.kind = Kind::Channels;
        s.seconds = D("2");
        s.rate = 8000;
        s.bits = 16;
        QTest::newRow("channels, two seconds") << s << 0 << 16000;
    }
    void samplesAreTheRoundedIdeal()
    {
        QFETCH(SignalSettings, settings);
        QFETCH(int, first);
        QFETCH(int, count);
        CheckFrames(settings, first, count);
    }

    // The 4 kHz sine at 48 kHz lands on ±M/2 exactly: halves go to even.
    void exactTiesGoToEven()
    {
        const SignalSettings s = Sine("4000", 48000, 16, "0");
        Renderer r(s);
        const QByteArray out = Render(r, s, 0, 12);
        // A frame is two channels of two bytes; this reads the left one, low byte first.
        auto at = [&](int frame) { return int16_t(uint16_t(uint8_t(out[4 * frame]) | uint8_t(out[4 * frame + 1]) << 8)); };
        QCOMPARE(at(1), int16_t(16384));  // 16383.5
        QCOMPARE(at(5), int16_t(16384));  // 16383.5
        // Rounding halves upwards would give -16383 here, so the negative side is needed to tell
        // the two rules apart.
        QCOMPARE(at(7), int16_t(-16384)); // -16383.5
        QCOMPARE(at(3), int16_t(32767));
        // A tie cannot be settled from an approximate value, so some samples must have gone to the
        // multiprecision path.
        QVERIFY(r.slowSamples() > 0);
    }

    // The multiprecision path alone gives the same samples.
    void slowPathAlone_data()
    {
        QTest::addColumn<SignalSettings>("settings");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("sine, 24 bits") << Sine("1234.5678", 48000, 24, "-3.1") << 0 << 60;
        QTest::newRow("sine, float") << Sine("1234.5678", 48000, 32, "-3.1") << 0 << 60;
        QTest::newRow("sine, ties") << Sine("4000", 48000, 16, "0") << 0 << 24;
        SignalSettings s = Sweep(Kind::ExpSweep, "20", "20000", "2", 48000, 24);
        s.fadeMs = D("1");
        QTest::newRow("exponential sweep") << s << 0 << 60;
        // Frame 95000 lies near the end of the 96000, where the phase has grown to about 5380
        // turns; its fraction needs that many more leading digits than at the start.
        QTest::newRow("exponential sweep, late") << s << 95000 << 20;
        s.bits = 32;
        QTest::newRow("exponential sweep, float") << s << 95000 << 20;
        s = Sweep(Kind::LinearSweep, "20", "20000", "2", 48000, 24);
        QTest::newRow("linear sweep") << s << 95000 << 20;
    }
    void slowPathAlone()
    {
        QFETCH(SignalSettings, settings);
        QFETCH(int, first);
        QFETCH(int, count);
        CheckFrames(settings, first, count, true);
    }

    // The exponential sweep's instantaneous frequency is F1·e^(t·L/T): the
    // time between zero crossings, read off the ideal samples.
    void sweepFrequencyAndPhase()
    {
        const SignalSettings s = Sweep(Kind::ExpSweep, "20", "20000", "10", 48000, 24);
        // ln(F2/F1) = ln(20000/20).
        const double L = std::log(1000.0);
        SignalSettings f = s;
        // Mono floats at full level can be read straight from the buffer.
        f.bits = 32;
        f.channels = 1;
        f.level = D("0");
        Renderer r(f);
        std::vector<float> x(24000);
        for (double t : {0.5, 2.0, 5.0, 7.5}) {
            const int64_t n0 = int64_t(t * 48000);
            r.render(n0, 24000, reinterpret_cast<char *>(x.data()));
            std::vector<double> crossings;
            // From 0.5 s the sweep climbs from about 28 to 40 Hz, and half a second of that holds
            // fewer than 40 crossings, so 8 are taken there.
            const size_t wanted = t < 1 ? 8 : 40;
            // A change of sign marks a crossing, placed by a straight line between the two
            // samples: -0.25 followed by 0.75 puts it a quarter of a frame after the first.
            for (size_t i = 1; i < x.size() && crossings.size() < wanted; ++i)
                if ((x[i - 1] < 0) != (x[i] < 0))
                    crossings.push_back(double(n0) + double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
            QCOMPARE(crossings.size(), wanted);
            // Neighbouring crossings are half a period apart, hence the 2. The mean over a rising
            // frequency is then compared with the formula at the middle of the stretch.
            const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1) * 2 / 48000;
            const double tm = (crossings.front() + crossings.back()) / 2 / 48000;
            const double expected = 20 * std::exp(tm * L / 10);
            QVERIFY2(std::fabs(1 / period / expected - 1) < 2e-3, qPrintable(QString::number(1 / period)));
        }
        // Rendered in pieces or whole, the samples are the same: the phase
        // runs on across pieces and restarts.
        SignalSettings w = s;
        w.seconds = D("3");
        // The second renderer is kept for its four calls, whose borders at 36000, 72000 and 108000
        // must leave no mark in the samples.
        Renderer whole(w), pieces(w);
        const QByteArray all = Render(whole, w, 0, 144000);
        QByteArray joined;
        for (int first = 0; first < 144000; first += 36000)
            joined += Render(pieces, w, first, 36000);
        QVERIFY(all == joined);
    }

    // Averaged spectra of 60 s. White is flat and pink falls 3 dB per octave
    // within ±0.5 dB in octave bands (31.5 Hz to 16 kHz, where 60 s of
    // noise measures to about 0.1 dB); the pink filter itself, pink over
    // white of the same seed per third octave, follows the slope within
    // ±0.5 dB from 20 Hz to 20 kHz. Both at -20 dBFS RMS.
    void noiseSpectra()
    {
        constexpr int kSize = 1 << 16;
        auto spectrum = [&](Kind kind) {
            SignalSettings s;
            s.kind = kind;
            s.seconds = D("60");
            s.channels = 1;
            s.bits = 32;
            s.level = D("-20");
            Renderer r(s);
            std::vector<double> power(kSize / 2, 0.0);
            std::vector<float> block(kSize);
            double sumSquares = 0;
            int64_t frames = 0;
            // Whole blocks alone are used; frames left over at the end are not measured.
            for (int64_t first = 0; first + kSize <= r.frames(); first += kSize) {
                r.render(first, kSize, reinterpret_cast<char *>(block.data()));
                std::vector<std::complex<double>> a(kSize);
                for (int i = 0; i < kSize; ++i) {
                    // The level is summed before the window is applied, since the window would
                    // lower it.
                    sumSquares += double(block[size_t(i)]) * block[size_t(i)];
                    a[size_t(i)] = block[size_t(i)] * (0.5 - 0.5 * std::cos(2 * M_PI * i / kSize)); // Hann
                }
                frames += kSize;
                fft::Transform(a, false);
                for (int k = 0; k < kSize / 2; ++k)
                    power[size_t(k)] += std::norm(a[size_t(k)]);
            }
            const double rms = 20 * std::log10(std::sqrt(sumSquares / double(frames)));
            // The macro returns without a value on failure, which a lambda returning a vector
            // cannot do, so it sits in a void lambda of its own. A failure is recorded while the
            // spectrum is still returned.
            [&] { QVERIFY2(std::fabs(rms + 20) < 0.2, qPrintable(QString::number(rms))); }();
            return power;
        };
        auto band = [&](const std::vector<double> &power, double centre, double width) {
            // 48000 has to match the default rate, as spectrum does not set one. A bin is then
            // about 0.73 Hz wide.
            const double binWidth = 48000.0 / kSize;
            const int lo = int(std::lround(centre / std::pow(2, width / 2) / binWidth));
            const int hi = int(std::lround(centre * std::pow(2, width / 2) / binWidth));
            double sum = 0;
            for (int k = lo; k <= hi; ++k)
                sum += power[size_t(k)];
            // The mean power per bin, not the sum: wider bands hold more bins, and a sum would
            // make flat noise rise by 3 dB per octave. The third octave at 20 Hz averages bins 24
            // to 31.
            return 10 * std::log10(sum / (hi - lo + 1));
        };
        const std::vector<double> white = spectrum(Kind::WhiteNoise), pink = spectrum(Kind::PinkNoise);
        double worstWhite = 0, worstPink = 0, worstFilter = 0;
        for (double centre = 31.25; centre < 17000; centre *= 2) {
            // Octaves above or below 1 kHz. Adding 3 dB for each takes out the pink slope: at 2
            // kHz the expected -3 dB becomes 0.
            const double octave = std::log2(centre / 1000);
            const double w = band(white, centre, 1) - band(white, 1000, 1);
            const double p = band(pink, centre, 1) - band(pink, 1000, 1);
            worstWhite = std::max(worstWhite, std::fabs(w));
            worstPink = std::max(worstPink, std::fabs(p + 3 * octave));
            QVERIFY2(std::fabs(w) <= 0.5, qPrintable(QStringLiteral("white, %1 Hz: %2 dB").arg(centre).arg(w)));
            QVERIFY2(std::fabs(p + 3 * octave) <= 0.5, qPrintable(QStringLiteral("pink, %1 Hz: %2 dB").arg(centre).arg(p)));
        }
        const double reference = band(pink, 1000, 1.0 / 3) - band(white, 1000, 1.0 / 3);
        for (double centre = 20; centre <= 20000 * 1.01; centre *= std::pow(2, 1.0 / 3)) {
            // Both noises start from the same seed, so the random ripple in a band largely cancels
            // and the response of the filter remains. The reference at 1 kHz removes its overall
            // gain.
            const double got = band(pink, centre, 1.0 / 3) - band(white, centre, 1.0 / 3) - reference;
            const double expected = -3 * std::log2(centre / 1000);
            worstFilter = std::max(worstFilter, std::fabs(got - expected));
            QVERIFY2(std::fabs(got - expected) <= 0.5,
                     qPrintable(QStringLiteral("filter, %1 Hz: %2 dB, expected %3").arg(centre).arg(got).arg(expected)));
        }
        qInfo("60 s at -20 dBFS RMS, largest deviation: white %.2f dB and pink %.2f dB per octave band (31.5 Hz to "
              "16 kHz), the pink filter %.2f dB per third octave (20 Hz to 20 kHz)",
              worstWhite, worstPink, worstFilter);
    }

    // Noise with --fade is the same noise, faded in and out: sin² of a
    // quarter turn over the fade's frames at either end, untouched between.
    void noiseFades()
    {
        SignalSettings plain;
        plain.kind = Kind::PinkNoise;
        plain.seconds = D("1");
        plain.channels = 1;
        plain.bits = 32;
        plain.level = D("-20");
        SignalSettings faded = plain;
        faded.fadeMs = D("100");
        std::vector<float> a(48000), b(48000);
        Renderer(plain).render(0, 48000, reinterpret_cast<char *>(a.data()));
        Renderer(faded).render(0, 48000, reinterpret_cast<char *>(b.data()));
        // 100 ms at 48 kHz.
        constexpr int kFade = 4800;
        for (int n = 0; n < 48000; ++n) {
            // Distance to the nearer end. The two fades take 9600 of the 48000 frames and do not
            // meet, so one gain is enough; at m = 2400 it is sin²(45°) = 1/2.
            const int m = std::min(n, 47999 - n);
            const double g = m < kFade ? std::pow(std::sin(M_PI * m / (2.0 * kFade)), 2) : 1.0;
            const double expected = double(a[size_t(n)]) * g;
            // The tolerance scales with the unfaded sample, leaving room for float rounding and no
            // more.
            QVERIFY2(std::fabs(b[size_t(n)] - expected) <= 1e-6 * std::fabs(double(a[size_t(n)])),
                     qPrintable(QString("frame %1: %2, expected %3").arg(n).arg(b[size_t(n)]).arg(expected)));
        }
        QCOMPARE(b[0], 0.0f);
        QCOMPARE(b[24000], a[24000]);
    }

    // The same seed makes the same noise; another seed another; a level at
    // which a sample would leave full scale names the level that fits.
    void noiseSeedsAndPeak()
    {
        SignalSettings s;
        s.kind = Kind::PinkNoise;
        s.seconds = D("2");
        s.bits = 24;
        s.level = D("-20");
        s.seed = 42;
        Renderer a(s), b(s);
        const QByteArray first = Render(a, s, 0, 96000);
        QVERIFY(first == Render(b, s, 0, 96000));
        s.seed = 43;
        Renderer c(s);
        QVERIFY(first != Render(c, s, 0, 96000));

        s.level = D("-3");
        const double peak = NoisePeak(s);
        QVERIFY(peak > 1); // pink noise at -3 dBFS RMS does not fit
        // The level comes back in hundredths of a decibel, so -300 stands for -3 dB and the result
        // is put to use with two places.
        const int64_t fits = NoiseLevelThatFits(s, peak);
        QVERIFY(fits < -300);
        s.level = Decimal{fits, 2};
        QVERIFY(NoisePeak(s) <= 1);
        // One hundredth of a decibel more must already exceed full scale: the level named is the
        // highest that fits, not merely one that does.
        s.level = Decimal{fits + 1, 2};
        QVERIFY(NoisePeak(s) > 1);
    }

    // TPDF dither: the error against the undithered ideal spans (-1.5, 1.5)
    // steps with the triangle's variance (1/6 + 1/12 of rounding), the same
    // seed the same samples.
    void dither()
    {
        SignalSettings s = Sine("997", 48000, 16, "-30");
        s.dither = true;
        s.seed = 5;
        Renderer r(s), again(s);
        const QByteArray out = Render(r, s, 0, 48000);
        QVERIFY(out == Render(again, s, 0, 48000));
        // The same sine as undithered mono floats, fine enough to serve as the ideal; it is
        // multiplied by 32767 to compare in 16-bit steps.
        SignalSettings plain = s;
        plain.bits = 32;
        plain.dither = false;
        plain.channels = 1;
        std::vector<float> ideal(48000);
        Renderer(plain).render(0, 48000, reinterpret_cast<char *>(ideal.data()));
        double sum = 0, sumSquares = 0;
        for (int i = 0; i < 48000; ++i) {
            const int16_t left = int16_t(uint16_t(uint8_t(out[4 * i]) | uint8_t(out[4 * i + 1]) << 8));
            const double error = left - double(ideal[size_t(i)]) * 32767;
            // The dither reaches just under 1 step and the rounding adds at most 1/2.
            QVERIFY(std::fabs(error) < 1.5);
            sum += error;
            sumSquares += error * error;
        }
        QVERIFY(std::fabs(sum / 48000) < 0.02);
        // 1/6 + 1/12 = 0.25 square steps. Plain rounding without dither would give about 0.08 and
        // fail.
        QVERIFY(std::fabs(sumSquares / 48000 - 0.25) < 0.02);
        // Two channels can agree by chance in one frame, so a difference in either of the first
        // two is accepted.
        QVERIFY(out.mid(0, 2) != out.mid(2, 2) || out.mid(4, 2) != out.mid(6, 2)); // channels dithered apart
    }

    // The sweep convolved with its inverse filter: one peak of 1 where they
    // align. Beyond two periods of the lowest frequency (the band-limited
    // pulse's own ringing) everything lies at least 80 dB below it when the
    // sweep fades in and out; a sweep with abrupt ends rings at about -75 dB.
    void inverseFilter_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("fade");
        QTest::addColumn<double>("bound");
        for (const char *seconds : {"1", "2", "10"}) {
            QTest::addRow("%s s, fade 50 ms", seconds) << seconds << "50" << -80.0;
            QTest::addRow("%s s, no fade", seconds) << seconds << "0" << -74.0;
        }
    }
    void inverseFilter()
    {
        QFETCH(QString, seconds);
        QFETCH(QString, fade);
        QFETCH(double, bound);
        // The temporary byte array lives until the end of the statement, long enough for Sweep to
        // parse its text.
        SignalSettings s = Sweep(Kind::ExpSweep, "20", "20000", seconds.toLatin1().constData(), 48000, 24);
        s.channels = 1;
        s.level = D("-6");
        s.fadeMs = D(fade.toLatin1().constData());
        Renderer r(s);
        const int64_t n = r.frames();
        const QByteArray out = Render(r, s, 0, int32_t(n));
        std::vector<double> sweep(static_cast<size_t>(n)), inverse(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            sweep[size_t(i)] = Sample24(out, int(i)) / 8388607.0;
        // Made from the same settings, level and fade included, so the peak of 1 below also shows
        // that the -6 dB is made good.
        InverseFilter f(s);
        std::vector<float> floats(static_cast<size_t>(n));
        f.render(0, int32_t(n), floats.data());
        for (int64_t i = 0; i < n; ++i)
            inverse[size_t(i)] = floats[size_t(i)];
        const std::vector<double> y = fft::Convolve(sweep, inverse);
        size_t peak = 0;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::fabs(y[i]) > std::fabs(y[peak]))
                peak = i;
        // Two sequences of n samples convolve to 2n - 1, and n - 1 is the place where they line up
        // fully; any delay in the filter would move the peak.
        QCOMPARE(int64_t(peak), n - 1);
        // The signed value is tested, so a filter of the wrong polarity fails as well.
        QVERIFY2(std::fabs(y[peak] - 1) < 1e-3, qPrintable(QString::number(y[peak])));
        double worst = 0;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::llabs(int64_t(i) - int64_t(peak)) > 4800)
                worst = std::max(worst, std::fabs(y[i]));
        const double db = 20 * std::log10(worst / y[peak]);
        qInfo("20 Hz to 20 kHz, %s s, fade %s ms: everything beyond two periods of 20 Hz at %.1f dB", qPrintable(seconds),
              qPrintable(fade), db);
        QVERIFY2(db <= bound, qPrintable(QString::number(db)));
    }

    void headers_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<qlonglong>("frames");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("16 bits: PCM")
            << 16 << 2 << 10ll
            << QByteArray::fromHex("52494646" "4c000000" "57415645" "666d7420" "10000000" "0100" "0200" "80bb0000" "00ee0200"
                                   "0400" "1000" "64617461" "28000000");
        // Three frames make 9 bytes. The data size stays 9, while the RIFF size counts the padding
        // byte too: 4 + 48 + 12 + 17 + 1 = 82, or 0x52.
        QTest::newRow("24 bits mono, odd: extensible with fact, padded")
            << 24 << 1 << 3ll
            << QByteArray::fromHex("52494646" "52000000" "57415645" "666d7420" "28000000" "feff" "0100" "80bb0000" "80320200"
                                   "0300" "1800" "1600" "1800" "04000000" "01000000" "00001000" "800000aa00389b71" "66616374"
                                   "04000000" "03000000" "64617461" "09000000");
        QTest::newRow("32-bit float: IEEE float with cbSize and fact")
            << 32 << 2 << 1ll
            << QByteArray::fromHex("52494646" "3a000000" "57415645" "666d7420" "12000000" "0300" "0200" "80bb0000" "00dc0500"
                                   "0800" "2000" "0000" "66616374" "04000000" "01000000" "64617461" "08000000");
    }
    void headers()
    {
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(qlonglong, frames);
        QFETCH(QByteArray, header);
        const StreamFormat f{48000, channels, bits};
        const std::string h = FileHeader(f, frames, Container::Wav);
        QCOMPARE(QByteArray(h.data(), int(h.size())).toHex(), header.toHex());
        // The trailer is the one byte that brings an odd data size to an even length, and is empty
        // otherwise.
        QCOMPARE(int(FileTrailer(f, frames, Container::Wav).size()), int(DataBytes(f, frames) & 1));
        QVERIFY(FileHeader(f, frames, Container::Raw).empty());
    }

    // Past 4 GiB the header is RF64's, the sizes in ds64; the fact chunk's
    // frame count says -1 there, as the 32-bit sizes do.
    void rf64_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("chunks"); // fmt and fact, with their headers
        QTest::newRow("24 bits") << 24 << 8 + 40 + 12;
        QTest::newRow("32-bit float") << 32 << 8 + 18 + 12;
    }
    void rf64()
    {
        QFETCH(int, bits);
        QFETCH(int, chunks);
        const StreamFormat f{48000, 2, bits};
        // Two channels of bits/8 bytes: 6 or 8.
        const int frameBytes = bits / 4;
        // The RIFF size covers "WAVE" (4), the chunks, the data header (8) and the samples, and
        // must stay within 32 bits. For 24 bits that allows 715827870 frames. A frame is even in
        // size, so no padding enters.
        const int64_t fits = (0xFFFFFFFFll - 4 - chunks - 8) / frameBytes; // the last frame count RIFF holds
        QVERIFY(!IsRf64(f, fits));
        QVERIFY(IsRf64(f, fits + 1));
        const int64_t frames = 1000000000;
        const std::string h = FileHeader(f, frames, Container::Wav);
        QCOMPARE(h.substr(0, 4), std::string("RF64"));
        QCOMPARE(h.substr(4, 4), std::string("\xff\xff\xff\xff"));
        // The length is passed because the text contains zero bytes, at which a plain C string
        // would end. 0x1c is the 28 bytes of content in the ds64 chunk.
        QCOMPARE(h.substr(8, 12), std::string("WAVEds64\x1c\0\0\0", 12));
        // Reads a 64-bit number stored low byte first, starting from the highest byte.
        auto at = [&](size_t i) {
            uint64_t v = 0;
            for (int k = 7; k >= 0; --k)
                v = v << 8 | uint8_t(h[i + size_t(k)]);
            return v;
        };
        // 36 is the ds64 chunk, its 8-byte header and 28 bytes of content.
        QCOMPARE(at(20), uint64_t(4 + 36 + chunks + 8 + frames * frameBytes)); // RIFF size
        QCOMPARE(at(28), uint64_t(frames * frameBytes));                       // data size
        QCOMPARE(at(36), uint64_t(frames));
        // The literal is split before "data" because the hexadecimal escape would otherwise
        // swallow the letters d and a as further digits.
        QCOMPARE(h.substr(h.size() - 20), std::string("fact\x04\0\0\0\xff\xff\xff\xff" "data\xff\xff\xff\xff", 20));
    }
};

QTEST_APPLESS_MAIN(TestTestSignal)
#include "tst_testsignal.moc"
