#pragma once
// Windows-1252, the code page of the program's files, to and from UTF-8.

#include <string>
#include <string_view>

// The character a byte stands for.
char32_t FromCp1252(unsigned char b);
// Bytes in Windows-1252 as UTF-8 text.
std::string FromCp1252(std::string_view bytes);
// UTF-8 text as bytes in Windows-1252; '?' for each UTF-16 unit that has no
// byte there (two for a character beyond U+FFFF), as the windows always wrote.
std::string ToCp1252(std::string_view text);

// A character appended as UTF-8.
void AppendUtf8(std::string &out, char32_t c);
