// Decimal numbers exactly, as the command line gives them, and the length
// and sample size they make.

#include "testsignal/engine.h"

namespace testsignal {

double Decimal::approx() const { return double(units) / std::pow(10.0, places); }

// Digits collect in units while places counts those after the separator, so "-1,50" gives units
// -150 and places 2.
std::optional<Decimal> ParseDecimal(const std::string &text)
{
    Decimal d;
    size_t i = 0;
    bool negative = false, point = false, anyDigit = false;
    int digits = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '.' || c == ',') && !point) {
            point = true;
            continue;
        }
        // A second separator also ends here, since it is not a digit; so does a tenth decimal
        // place, even a zero.
        if (c < '0' || c > '9' || (point && d.places == 9))
            return std::nullopt;
        anyDigit = true;
        // Leading zeros are not counted, so "000.5" has one digit. The limit of 18 keeps units
        // below 10^18, within int64_t, before the multiplication by ten.
        if (digits || c != '0')
            ++digits;
        if (digits > 18)
            return std::nullopt;
        d.units = d.units * 10 + (c - '0');
        if (point)
            ++d.places;
    }
    if (!anyDigit)
        return std::nullopt;
    if (negative)
        d.units = -d.units;
    return d;
}


int64_t FrameCount(const SignalSettings &settings)
{
    // seconds · rate = units · rate / 10^places, halves to even.
    const __int128 num = __int128(settings.seconds.units) * settings.rate;
    const __int128 den = Pow10(settings.seconds.places);
    __int128 q = num / den;
    const __int128 r = num % den;
    // With num 5 and den 2, q = 2 is even and stays; with 7 and 2, q = 3 is odd and becomes 4.
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return int64_t(q);
}

int BytesPerSample(const SignalSettings &settings) { return settings.bits == 16 ? 2 : settings.bits == 24 ? 3 : 4; }

} // namespace testsignal
