/*
 * Fetches the system's message for an error code and flattens it to one line.
 */
#include "support/SystemText_win.h"

#include <windows.h>

namespace SystemText {

std::string ForCode(uint32_t code)
{
    char* text = nullptr;
    // With ALLOCATE_BUFFER the call stores the address of its own buffer in text, hence the cast;
    // LocalFree must release it, so the catch below may not leave the function.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0x0400, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text != nullptr) {
        try {
            result.assign(text, length);
            for (char& c : result) {
                if (c == '\r' || c == '\n')
                    c = ' ';
            }
            while (!result.empty() && result.back() == ' ')
                result.pop_back();
        } catch (...) {
            result.clear();
        }
    }
    if (text != nullptr)
        LocalFree(text);
    return result;
}

}  // namespace SystemText
