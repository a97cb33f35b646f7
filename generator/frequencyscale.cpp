/*
 * Converts between slider positions and hertz along offset − gain·e^x, where x grows linearly with
 * the position. PositionFor inverts FrequencyAt, and SweepStep chains the two to move a slider by
 * hertz. They share the constants that Scale builds on first use.
 */
#include "generator/frequencyscale.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>

const FrequencyScale &Scale()
{
    static const FrequencyScale scale = [] {
        // Each constant is rounded to extended before use, as written.
        const long double r = 24560.0L / 439.0L;
        const long double minusInv440 = -1.0L / 440.0L;
        FrequencyScale s;
        s.exponent = logl(r) * minusInv440;
        s.gain = -(192721.0L / 24121.0L);
        s.offset = s.gain + 1.0L;
        return s;
    }();
    return scale;
}

long double FrequencyAt(int32_t position)
{
    const FrequencyScale &s = Scale();
    const long double x = ((-s.exponent * static_cast<long double>(position)) / kScaleMax) * 880.0L;
    return static_cast<long double>(checked::round(s.offset - s.gain * expl(x)));
}

int32_t PositionFor(long double frequency)
{
    const FrequencyScale &s = Scale();
    const long double ratio = (s.offset - frequency) / s.gain;
    // Negated so that a NaN is refused too, before it reaches logl.
    if (!(ratio > 0))
        throw InvalidOperationError();
    const long double minusInv880 = -1.0L / 880.0L;
    return checked::to32(checked::round(logl(ratio) * minusInv880 * kScaleMax / s.exponent));
}

int32_t SweepStep(int32_t position, int32_t step)
{
    auto clampToSlider = [](int32_t p) { return std::clamp(p, 0, kScaleMax); };
    if (position == kScaleMax)
        position = 0;
    if (step == 0)
        step = 1;
    const long double f = FrequencyAt(position);
    int32_t next = clampToSlider(PositionFor(f + static_cast<long double>(step)));
    // Near the top one position spans about 20 Hz, so a 1 Hz step rounds back to the same
    // position; without this the sweep would stall there.
    if (FrequencyAt(next) == f)
        next = clampToSlider(checked::add(next, step));
    return next;
}
