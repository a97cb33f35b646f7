// The code page: every byte string survives decoding and encoding; any text
// encodes without trouble.

#include "base/cp1252.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (ToCp1252(FromCp1252(bytes)) != bytes)
        std::abort();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    if (ToCp1252(text).size() != text.size())
        std::abort();
    return 0;
}
