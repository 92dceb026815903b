#include "engine/PortState.h"

#include <cctype>

namespace {

// Where the last line that begins with prefix goes on, after the prefix and its spaces.
bool AfterPrefix(const std::string& answer, const char* prefix, size_t& at)
{
    const std::string marker(prefix);
    bool found = false;
    for (size_t begin = 0; begin < answer.size();) {
        if (answer.compare(begin, marker.size(), marker) == 0) {
            at = begin + marker.size();
            found = true;
        }
        const size_t end = answer.find(" | ", begin);
        if (end == std::string::npos) break;
        begin = end + 3;
    }
    while (found && at < answer.size() && answer[at] == ' ') ++at;
    return found;
}

bool ReadNumber(const std::string& text, size_t& at, int32_t& value)
{
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    int32_t number = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && number < 1000)
        number = number * 10 + (text[at++] - '0');
    value = number;
    return true;
}

}  // namespace

// The answer to AT+CREG? is +CREG: <n>,<stat>[,...]; an unsolicited one, and some modems'
// answer, is +CREG: <stat>[,"<lac>",...].
bool PortState::ReadRegistration(const std::string& answer)
{
    size_t at = 0;
    int32_t first = 0;
    if (!AfterPrefix(answer, "+CREG:", at) || !ReadNumber(answer, at, first)) return false;
    int32_t second = 0;
    if (at < answer.size() && answer[at] == ',') {
        ++at;
        while (at < answer.size() && answer[at] == ' ') ++at;
        if (ReadNumber(answer, at, second)) first = second;
    }
    Registered = first;
    return true;
}

bool PortState::ReadSignal(const std::string& answer)
{
    size_t at = 0;
    int32_t rssi = 0;
    if (!AfterPrefix(answer, "+CSQ:", at) || !ReadNumber(answer, at, rssi)) return false;
    Signal = rssi <= 31 ? rssi : 99;
    return true;
}

// +COPS: <mode>[,<format>,"<oper>"]: only the mode when the modem has no operator.
bool PortState::ReadNetwork(const std::string& answer)
{
    size_t at = 0;
    Network.clear();
    if (!AfterPrefix(answer, "+COPS:", at)) return false;
    const size_t lineEnd = answer.find(" | ", at);
    const size_t open = answer.find('"', at);
    if (open == std::string::npos || open > lineEnd) return true;
    const size_t close = answer.find('"', open + 1);
    if (close == std::string::npos || close > lineEnd) return true;
    Network = answer.substr(open + 1, close - open - 1);
    return true;
}
