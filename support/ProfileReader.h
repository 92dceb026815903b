#pragma once

#include <cstdint>
#include <string>

// A reader of INI files with the rules of the Windows profile reader, for the platforms that
// have none: section and key names match without regard to case, blanks around names and
// values do not count, and the first section of a name is the one that is read.
namespace ProfileReader {

// The value of key in section; false when the file, the section or the key is missing.
bool Find(const char* path, const char* section, const char* key, std::string& value);
// The same in the whole text of a settings file, for a platform that reads the file itself.
bool FindInText(std::string text, const char* section, const char* key, std::string& value);

// A value read as the Windows reader reads an integer: blanks, an optional sign, an optional
// base prefix in lower case (0x, 0o, 0b), then the digits up to the first other character, taken modulo
// 2^32; a value without digits gives 0, an empty value the default.
int32_t ToInt(const std::string& value, int32_t defaultValue);

// A value read as a plain decimal number, the rule of every key but the classic ones: digits
// only, with blanks around them and a comment after ';' left out. False for anything else: a
// word, a sign, a base prefix, text after the digits, more than 32 bits.
bool ToPlainNumber(const std::string& value, uint32_t& number);

}  // namespace ProfileReader
