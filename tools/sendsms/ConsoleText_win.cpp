/*
 * Brings the arguments and standard input to UTF-8, and later a message text from UTF-8 to the
 * library's code page. UTF-16 is the step between: ToCodePage and FromCodePage are its two
 * directions, and the public methods are built on them. ForLibrary expects the UTF-8 that the
 * other two methods give.
 */
#include "ConsoleText.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <iterator>

#include "encoding/AnsiCodePage.h"
#include "support/SettingsFile.h"

namespace {

// Asks for the size first, then converts into a buffer of that size. usedDefault reports that a
// character had to be replaced; it is left untouched for UTF-8, so the caller must set it to FALSE
// beforehand. An empty text gives an empty result.
std::string ToCodePage(UINT codePage, const wchar_t* text, int length, BOOL* usedDefault)
{
    // The no-best-fit rule and the default check are refused by UTF-8 and a few others.
    const bool checked = codePage != CP_UTF8;
    // Without this flag Windows may swap a character for one that looks similar and not report it
    // as replaced.
    const DWORD flags = checked ? WC_NO_BEST_FIT_CHARS : 0;
    int bytes = WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, nullptr, checked ? usedDefault : nullptr);
    if (bytes <= 0)
        return std::string();
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, flags, text, length, &result[0], bytes, nullptr, checked ? usedDefault : nullptr);
    return result;
}

std::wstring FromCodePage(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const wchar_t* text, int length) { return ToCodePage(CP_UTF8, text, length, nullptr); }

// The code page the library reads its texts in, chosen by the library's own rule (a value
// it refuses leaves the ANSI code page); the tool's own checks of the texts follow it too.
UINT LibraryCodePage(const std::string& settingsPath)
{
    AnsiCodePage::Select(SettingsFile::ReadNumber("Text", "CodePage", 0, UINT32_MAX, settingsPath.c_str()));
    return static_cast<UINT>(AnsiCodePage::Identifier());
}

}  // namespace

std::vector<std::string> ConsoleText::Arguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the wide command line cannot be split, the arguments are taken from main as they are.
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i], static_cast<int>(wcslen(wide[i]))));
    // The pointers and the strings they point to are one block, so it is freed once, after every
    // argument has been copied.
    LocalFree(wide);
    return arguments;
}

bool ConsoleText::ReadStandardInput(std::string& text)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // The null device is a character device too; only a real console also answers GetConsoleMode.
    // Redirected input goes to the byte path below.
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_CHAR &&
        GetConsoleMode(input, &mode)) {
        std::wstring wide;
        wchar_t buffer[1024];
        DWORD read = 0;
        while (ReadConsoleW(input, buffer, 1024, &read, nullptr) && read > 0) {
            // Ctrl+Z at the start of a line ends the console's input.
            const std::wstring chunk(buffer, read);
            // Without a Ctrl+Z, end is npos and substr keeps the whole chunk.
            const size_t end = chunk.find(L'\x1A');
            wide += chunk.substr(0, end);
            if (end != std::wstring::npos)
                break;
        }
        // Converted only after the loop: a surrogate pair may be split between two reads, and its
        // halves would not convert one by one.
        text = Utf8(wide.data(), static_cast<int>(wide.size()));
        return true;
    }
    std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad())
        return false;
    // GetConsoleCP gives 0 when the process has no console.
    const UINT console = GetConsoleCP();
    const std::wstring wide = FromCodePage(console != 0 ? console : GetACP(), bytes);
    text = Utf8(wide.data(), static_cast<int>(wide.size()));
    return true;
}

// On a false return converted is already filled, with the code page's default character where one
// was missing, so it must not be sent.
bool ConsoleText::ForLibrary(const std::string& text, const std::string& settingsPath, std::string& converted,
                             std::string& problem)
{
    const UINT codePage = LibraryCodePage(settingsPath);
    if (codePage == CP_UTF8) {
        converted = text;
        return true;
    }
    const std::wstring wide = FromCodePage(CP_UTF8, text);
    BOOL usedDefault = FALSE;
    converted = ToCodePage(codePage, wide.data(), static_cast<int>(wide.size()), &usedDefault);
    if (!usedDefault)
        return true;
    // The first character (a surrogate pair counts as one) that does not convert.
    size_t character = 1;
    // Runs only after the whole text failed, and converts it again character by character to find
    // the place. The position advances by UTF-16 units while character counts by one: in "a"
    // followed by U+1F600, the second character starts at unit 1 and takes two.
    for (size_t i = 0; i < wide.size(); ++character) {
        const int units = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) ? 2 : 1;
        BOOL missing = FALSE;
        ToCodePage(codePage, wide.data() + i, units, &missing);
        if (missing) {
            // Joins a surrogate pair into its code point: D83D DE00 gives 10000 + (3D << 10) + 200
            // = 1F600, all in hexadecimal.
            const unsigned long point =
                units == 2 ? 0x10000ul + ((wide[i] - 0xD800ul) << 10) + (wide[i + 1] - 0xDC00ul) : wide[i];
            char name[16];
            std::snprintf(name, sizeof name, "U+%04lX", point);
            problem = "TEXT has " + std::string(name) + " \"" + Utf8(wide.data() + i, units) + "\" (character " +
                      std::to_string(character) + "), which the library's code page " + std::to_string(codePage) +
                      " cannot carry; [Text] CodePage=65001 in its Morvik.ini takes every character";
            return false;
        }
        i += static_cast<size_t>(units);
    }
    // Reached when the text as a whole needed a replacement but no single character did when
    // converted alone.
    problem = "TEXT has a character that the library's code page " + std::to_string(codePage) + " cannot carry";
    return false;
}
