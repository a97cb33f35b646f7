/*
 * Converts between Windows-1252 bytes and UTF-8 by way of single code points. One direction looks
 * a byte up and appends its character with AppendUtf8(); the other decodes with NextCharacter()
 * and searches the same table backwards. Bytes without an assigned character map to the control
 * code of equal value, so any byte string survives the trip to UTF-8 and back.
 */
#include "base/cp1252.h"

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The next character of UTF-8 `text` from `i` on, advancing `i`; U+FFFD for
// a byte that does not start a well-formed sequence.
char32_t NextCharacter(std::string_view text, size_t &i)
{
    const auto b = static_cast<unsigned char>(text[i++]);
    if (b < 0x80)
        return b;
    const int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    // `i` is already past the lead byte, so a rejected sequence costs one byte and decoding
    // resumes at the next: a text ending in E2 82 yields U+FFFD twice.
    if (more < 0 || i + static_cast<size_t>(more) > text.size())
        return 0xFFFD;
    // Keeps the lead byte's payload: for E2 82 AC the mask is 0x0F, and 2, 0x02 and 0x2C join to
    // 0x20AC.
    char32_t c = b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((n & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
    }
    // The smallest value for each count of continuation bytes; E0 80 80 would give 0, below 0x800,
    // and is refused as overlong.
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0xFFFD;
    i += static_cast<size_t>(more);
    return c;
}

} // namespace

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t FromCp1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return kHigh[b - 0x80];
    return b;
}

std::string FromCp1252(std::string_view bytes)
{
    std::string out;
    out.reserve(static_cast<size_t>(bytes.size()));
    for (char b : bytes)
        AppendUtf8(out, FromCp1252(static_cast<unsigned char>(b)));
    return out;
}

std::string ToCp1252(std::string_view text)
{
    std::string out;
    // No character yields more bytes than it took in UTF-8, so this is enough for the whole
    // result.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t u = NextCharacter(text, i);
        char b = '?';
        // 0x80 to 0x9F are left to the table search, which finds U+0081 at index 1 and gives back
        // byte 0x81.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = static_cast<char>(u);
        } else {
            for (int k = 0; k < 32; ++k)
                if (kHigh[k] == u)
                    b = static_cast<char>(0x80 + k);
        }
        out += b;
        if (u > 0xFFFF)
            out += '?';
    }
    return out;
}
