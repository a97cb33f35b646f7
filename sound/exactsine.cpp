/*
 * Computes sine partials in two ways: ExactPartial in extended precision, and FillPartialTable
 * from one cycle of double sines, where entries too near a rounding tie are only marked for the
 * exact way.
 */
#include "sound/exactsine.h"

#include "base/errors.h"

namespace exactsine {

int64_t ExactPartial(long double x, int n, int32_t w)
{
    const long double arg = ((x * static_cast<long double>(n)) * kPi) / 22050.0L;
    return checked::round(sinl(arg) * static_cast<long double>(w) / 8.0L);
}

double TieMargin(double scale, double largestRadians, double argumentError, double pathError)
{
    return std::fabs(scale) * (largestRadians * argumentError + pathError) + 1e-9;
}

const double *WholeSines()
{
    // Built by the first call, even when several threads make it at once, and not changed
    // afterwards, so the returned pointer stays valid.
    static const std::vector<double> sine = [] {
        std::vector<double> t(kPeriod);
        for (int k = 0; k < kPeriod; ++k)
            t[k] = std::sin(static_cast<double>(k) * M_PI / kHalfRate);
        return t;
    }();
    return sine.data();
}

void FillPartialTable(int32_t w, double margin, std::vector<int32_t> &table)
{
    const double *sine = WholeSines();
    table.resize(kPeriod);
    const double scale = static_cast<double>(w) / 8.0;
    for (int k = 0; k < kPeriod; ++k)
        table[k] = WholeSinePartial(sine[k], scale, margin);
}

} // namespace exactsine
