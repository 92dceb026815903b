#include "support/ProfileReader.h"

#include <fstream>
#include <iterator>

namespace ProfileReader {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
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
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);

        bool inSection = false;
        bool sectionSeen = false;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = Trim(text, pos, end);
            pos = end + 1;

            if (!line.empty() && line[0] == '[') {
                if (inSection)
                    return false;  // only the first section of that name is read
                size_t close = line.rfind(']');
                std::string name = Trim(line, 1, close == std::string::npos || close == 0 ? line.size() : close);
                inSection = !sectionSeen && SameName(name, section);
                sectionSeen = sectionSeen || inSection;
                continue;
            }
            if (!inSection || line.empty())
                continue;
            size_t equals = line.find('=');
            std::string name = Trim(line, 0, equals == std::string::npos ? line.size() : equals);
            if (!SameName(name, key))
                continue;
            value = equals == std::string::npos ? std::string() : Trim(line, equals + 1, line.size());
            return true;
        }
    } catch (...) {
        // An unreadable file counts as a missing one.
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
    uint32_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = number * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative)
        number = 0u - number;
    return static_cast<int32_t>(number);
}

}  // namespace ProfileReader
