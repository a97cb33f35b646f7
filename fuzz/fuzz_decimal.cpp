// Any text as the test signals' decimal number: what is taken reads back the
// same when written out again, and nothing else is taken.

#include "testsignal/testsignal.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const auto d = testsignal::ParseDecimal(text);
    if (!d)
        return 0;
    if (d->places < 0 || d->places > 9)
        std::abort();
    // Written out: sign, digits, the point before the last `places` digits.
    std::string digits = std::to_string(d->units < 0 ? -d->units : d->units);
    while (int(digits.size()) <= d->places)
        digits.insert(digits.begin(), '0');
    if (d->places > 0)
        digits.insert(digits.end() - d->places, '.');
    const auto again = testsignal::ParseDecimal((d->units < 0 ? "-" : "") + digits);
    if (!again || again->units != d->units || again->places != d->places)
        std::abort();
    return 0;
}
