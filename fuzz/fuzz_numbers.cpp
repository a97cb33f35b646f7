// Any text as a whole number, a spin edit's text or a decimal number (with
// both decimal separators), and the decimal number formatted again.

#include "base/errors.h"
#include "base/numbertext.h"

#include <QLocale>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    int32_t v = 0;
    const bool whole = TryStrToInt(text, v);
    if (whole && TryStrToInt(QString::number(v), v) != true)
        std::abort();
    if (SpinTextValue(text, -7) != (whole ? v : -7))
        std::abort();
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        try {
            const long double f = StrToFloat(text);
            (void)FormatWhole(f);
            (void)FormatUpTo3(f);
        } catch (const ConversionError &) {
        }
    }
    return 0;
}
