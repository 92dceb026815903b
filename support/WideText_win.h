#pragma once

#include <string>

// The library keeps every path as UTF-8 text and hands the system wide (UTF-16) text, so
// that a folder whose name is not in the ANSI code page (Cyrillic, CJK, accented letters
// under another code page) is reached as it is named.
namespace WideText {

// UTF-8 to UTF-16; false when the text is not valid UTF-8 (or memory runs out).
bool FromUtf8(const std::string& text, std::wstring& wide);
// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD); empty when memory runs out.
std::string ToUtf8(const wchar_t* text, size_t length);

// A UTF-8 path as the wide file calls take it: a full path that passes MAX_PATH gets the
// "\\?\" form (or "\\?\UNC\" for a share), under which the calls take up to 32767
// characters. Empty when the path is not valid UTF-8.
std::wstring FilePath(const std::string& path);

}  // namespace WideText
