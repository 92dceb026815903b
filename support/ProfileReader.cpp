/*
 * Looks up one key in INI text and turns values into numbers. Find loads the whole file and hands
 * it to FindInText, which walks the lines once, tracks whether it is inside the wanted section and
 * stops at the first matching key. The two number readers work on the text found: ToInt accepts a
 * leading number and ignores what follows, while ToPlainNumber refuses anything doubtful.
 */
#include "support/ProfileReader.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

namespace ProfileReader {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Works on the half-open range from begin to end; a range of blanks only gives an empty string.
std::string Trim(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Folds ASCII letters only, whatever the locale, so other bytes must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    // Both must end together, or "Size" would match "SizeMax".
    return i == a.size() && b[i] == '\0';
}

}  // namespace

bool Find(const char* path, const char* section, const char* key, std::string& value)
{
    if (path == nullptr || path[0] == '\0' || section == nullptr || key == nullptr)
        return false;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return false;
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return FindInText(std::move(text), section, key, value);
    } catch (...) {
        // An unreadable file counts as a missing one.
    }
    return false;
}

bool FindInText(std::string text, const char* section, const char* key, std::string& value)
{
    if (section == nullptr || key == nullptr)
        return false;
    try {
        // A UTF-8 byte order mark would otherwise stand before the first '[' and hide that section
        // header.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);

        bool inSection = false;
        bool sectionSeen = false;
        size_t pos = 0;
        while (pos < text.size()) {
            // A line ends at LF or at CR, as in the Windows reader.
            size_t end = text.find_first_of("\r\n", pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = Trim(text, pos, end);
            // Steps over one line-end character, so CR LF yields an extra empty line, which holds
            // no '=' and is skipped.
            pos = end + 1;

            // The last ']' closes the name: "[a]b] x" names the section "a]b", and the text after
            // it is ignored. A '[' line without ']' is treated like any other line.
            size_t close = line.rfind(']');
            if (!line.empty() && line[0] == '[' && close != std::string::npos) {
                if (inSection)
                    return false;  // only the first section of that name is read
                inSection = !sectionSeen && SameName(Trim(line, 1, close), section);
                sectionSeen = sectionSeen || inSection;
                continue;
            }
            size_t equals = line.find('=');
            if (!inSection || equals == std::string::npos)
                continue;  // a line without '=' holds no value
            // A line such as ";Size=1" has the name ";Size", so it does not match the key "Size".
            if (!SameName(Trim(line, 0, equals), key))
                continue;
            // Only the first '=' splits the line: "a=b=c" gives "b=c". The first matching key
            // wins, and value is not touched if none matches.
            value = Trim(line, equals + 1, line.size());
            // Matching quotes around a value are not part of it.
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            return true;
        }
    } catch (...) {
        // Out of memory: the key counts as missing.
    }
    return false;
}

int32_t ToInt(const std::string& value, int32_t defaultValue)
{
    if (value.empty())
        return defaultValue;
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    uint32_t base = 10;
    // A leading zero alone does not mean octal: "010" reads as 10, while "0x1F" reads as 31.
    // "0X1F" stays decimal and stops at the 'X', giving 0.
    if (i + 1 < value.size() && value[i] == '0') {
        const char prefix = value[i + 1];  // lower case only, as the Windows reader
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    uint32_t number = 0;
    for (; i < value.size(); ++i) {
        const char c = Lower(value[i]);
        // 99 lies above every base, so any other character ends the number.
        uint32_t digit = (c >= '0' && c <= '9') ? static_cast<uint32_t>(c - '0')
                         : (c >= 'a' && c <= 'z') ? static_cast<uint32_t>(c - 'a' + 10)
                                                  : 99;
        if (digit >= base)
            break;
        // Unsigned arithmetic wraps by definition: "4294967297" gives 1.
        number = number * base + digit;
    }
    // Negated while unsigned, which also avoids signed overflow for "-2147483648".
    if (negative)
        number = 0u - number;
    return static_cast<int32_t>(number);
}

bool ToPlainNumber(const std::string& value, uint32_t& number)
{
    // Cuts the comment off before trimming: " 5 ; text" leaves "5", and "; text" leaves nothing
    // and is refused.
    const std::string digits = Trim(value, 0, value.find(';') == std::string::npos ? value.size() : value.find(';'));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    uint64_t read = 0;
    for (const char c : digits) {
        read = read * 10 + static_cast<uint64_t>(c - '0');
        // Tested after every digit, so read never exceeds 32 bits before the next step and cannot
        // overflow its 64. 4294967295 passes, 4294967296 fails and leaves number unchanged.
        if (read > UINT32_MAX)
            return false;
    }
    number = static_cast<uint32_t>(read);
    return true;
}

}  // namespace ProfileReader
