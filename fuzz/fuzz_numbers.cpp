// Any text as a whole number, a spin edit's text or a decimal number (with
// both decimal separators), and the decimal number formatted again.

#include "base/errors.h"
#include "base/numbertext.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    int32_t v = 0;
    const bool whole = TryStrToInt(text, v);
    if (whole && TryStrToInt(std::to_string(v), v) != true)
        std::abort();
    if (SpinTextValue(text, -7) != (whole ? v : -7))
        std::abort();
    for (const char *separator : {".", ","}) {
        SetDecimalSeparator(separator);
        try {
            const long double f = StrToFloat(text);
            (void)FormatWhole(f);
            (void)FormatUpTo3(f);
        } catch (const ConversionError &) {
        }
    }
    return 0;
}
