// Any text as hearing-test results: refused with a message, or read into
// results that are written and read again to the same text.

#include "hearingtest/results.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string error;
    const auto result = hearing::ParseResultCsv(text, error);
    if (!result) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const std::string written = hearing::ResultCsv(*result);
    const auto again = hearing::ParseResultCsv(written, error);
    if (!again || hearing::ResultCsv(*again) != written)
        std::abort();
    return 0;
}
