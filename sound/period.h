#pragma once
// Repeating one computed period of a tone over its whole length.

#include <algorithm>
#include <cstdint>
#include <vector>

// Copies out[0, period) over out[0, count), then sets every listed offset of
// every period anew with recompute(frame): the frames whose value depends on
// more than their place in the period.
template <typename Recompute>
void RepeatPeriod(int16_t *out, int32_t count, int32_t period, const std::vector<int32_t> &exact,
                  Recompute recompute)
{
    for (int32_t start = period; start < count; start += period)
        std::copy(out, out + std::min(period, count - start), out + start);
    for (int32_t start = 0; start < count && !exact.empty(); start += period)
        for (int32_t e : exact) {
            const int32_t i = start + e;
            if (i >= count)
                break;
            out[i] = recompute(i);
        }
}
