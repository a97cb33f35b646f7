// The code page: every byte string survives decoding and encoding; any text
// encodes to one byte per UTF-16 unit, as the windows always wrote (Qt's
// reading of the UTF-8 stands as the reference).

#include "base/cp1252.h"

#include <QString>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (ToCp1252(FromCp1252(bytes)) != bytes)
        std::abort();
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(size));
    const std::string encoded = ToCp1252(bytes);
    // Well-formed UTF-8 only: how many U+FFFD a broken sequence makes is Qt's choice.
    if (text.toUtf8() == QByteArray::fromStdString(bytes) && encoded.size() != size_t(text.size()))
        std::abort();
    return 0;
}
