#pragma once
// Independent computations of the documented sample formulas, written
// straight from their description for comparison with the program.

#include <QByteArray>
#include <QtEndian>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace ref {

inline const long double pi = 3.141592653589793238462643383279502884L;

// The partial weights of the generator's presets, worked out by hand from
// their percentages (fundamental 3 200 000 / total, overtone k p × 32 000 /
// total, the total being 100 + the percentages): "Orgel" 75 50 30 15 10 5
// (total 285), "Extrem" 0 0 0 0 100 0 (total 200), and the sine alone.
inline constexpr std::array<int32_t, 7> kSineWeights{32000, 0, 0, 0, 0, 0, 0};
inline constexpr std::array<int32_t, 7> kOrgelWeights{11228, 8421, 5614, 3368, 1684, 1122, 561};
inline constexpr std::array<int32_t, 7> kExtremWeights{16000, 0, 0, 0, 0, 16000, 0};

// Round: nearest, halves to even.
inline int64_t Round(long double v) { return static_cast<int64_t>(nearbyintl(v)); }

inline int64_t Check16(int64_t v)
{
    if (v < -32768 || v > 32767)
        throw std::range_error("16 bit");
    return v;
}

// Shape codes: 0 sine, 1 sawtooth, 2 square, 3 overtone.
inline int64_t Sample(int shape, const std::array<int32_t, 7> &w, long double x)
{
    if (shape == 0)
        return Check16(Round(sinl(x * pi / 22050) * 32000 / 8));
    if (shape == 1) {
        const long double t = x / 22050;
        const long double saw = (truncl(t / 2) * 2 + 1) - t;
        return Check16(Round(saw * 32000 / 8));
    }
    if (shape == 2)
        return (Round(x / 22050) % 2 != 0) ? 4000 : -4000;
    int64_t v = Check16(Round(sinl((x * pi) / 22050) * (long double)w[0] / 8));
    for (int n = 2; n <= 7; ++n)
        if (w[n - 1] > 0)
            v = Check16(v + Round(sinl(((x * n) * pi) / 22050) * (long double)w[n - 1] / 8));
    return v;
}

inline QByteArray Header(int32_t frames)
{
    QByteArray h(44, '\0');
    auto put32 = [&](int at, uint32_t v) { qToLittleEndian<uint32_t>(v, h.data() + at); };
    auto put16 = [&](int at, uint16_t v) { qToLittleEndian<uint16_t>(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + frames * 4);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 176400);
    put16(32, 4);
    put16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    put32(40, frames * 4);
    return h;
}

// A whole image: header and `frames` frames of sample(i) on both channels.
inline QByteArray Image(int32_t frames, const std::function<int64_t(int32_t)> &sample)
{
    QByteArray out = Header(frames);
    out.resize(44 + frames * 4);
    for (int32_t i = 0; i < frames; ++i) {
        const int16_t s = static_cast<int16_t>(sample(i));
        qToLittleEndian<int16_t>(s, out.data() + 44 + i * 4);
        qToLittleEndian<int16_t>(s, out.data() + 46 + i * 4);
    }
    return out;
}

} // namespace ref
