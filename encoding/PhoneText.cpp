/*
 * Walks the text once after at most one plus sign, stopping at the first character that is no
 * digit or one too many.
 */
#include "encoding/PhoneText.h"

bool IsSendablePhone(const char* phone)
{
    if (phone == nullptr)
        return false;
    const char* p = phone;
    if (*p == '+')
        ++p;
    int digits = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || ++digits > MaxPhoneDigits)
            return false;
    }
    return digits > 0;
}
