/*
 * Parses a serial line description in one pass: it cuts the text at blanks, splits each entry at
 * its first equals sign and checks the value before moving on. Entries may come in any order, and
 * a repeated key overwrites the earlier value. Fields are written as the pass proceeds, so a
 * caller must use them only after a true result.
 */
#include "serial/LineSettings.h"

#include <cctype>

namespace {

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool ToNumber(const std::string& text, int32_t& value)
{
    // Nine digits reach at most 999999999, which fits an int32_t, so the sum below cannot
    // overflow. Signs are refused as non-digits.
    if (text.empty() || text.size() > 9)
        return false;
    int32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    value = number;
    return true;
}

}  // namespace

LineSettings::LineSettings() : Baud(0), Parity('N'), DataBits(8), StopBits(1) {}

LineSettings::~LineSettings() = default;

bool LineSettings::Parse(const std::string& text)
{
    // These record which keys appeared, since a constructor default such as 8 data bits looks just
    // like a given value.
    bool haveBaud = false, haveParity = false, haveData = false, haveStop = false;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at == text.size())
            break;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        const std::string entry = text.substr(at, end - at);
        at = end;

        // A blank after the equals sign ends the entry: "baud= 9600" yields an empty value, which
        // ToNumber refuses.
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            return false;
        std::string key;
        for (size_t i = 0; i < equals; ++i)
            key += Lower(entry[i]);
        const std::string value = entry.substr(equals + 1);

        if (key == "baud") {
            if (!ToNumber(value, Baud))
                return false;
            haveBaud = true;
        } else if (key == "parity") {
            if (value.size() != 1)
                return false;
            const char p = Lower(value[0]);
            if (p != 'n' && p != 'o' && p != 'e' && p != 'm' && p != 's')
                return false;
            Parity = static_cast<char>(std::toupper(static_cast<unsigned char>(p)));
            haveParity = true;
        } else if (key == "data") {
            if (!ToNumber(value, DataBits) || DataBits < 5 || DataBits > 8)
                return false;
            haveData = true;
        } else if (key == "stop") {
            if (!ToNumber(value, StopBits) || (StopBits != 1 && StopBits != 2))
                return false;
            haveStop = true;
        } else {
            return false;
        }
    }
    return haveBaud && haveParity && haveData && haveStop;
}
