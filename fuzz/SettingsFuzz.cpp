// The settings reader and the line settings that the serial port builds from it.
//
// The reader: section and key names match without regard to case, and the style of the line
// ends (LF, CR LF, CR, mixed) changes no value; a plain decimal value reads as its number.
// The line settings: the text that a port builds from [Port] is accepted exactly when its
// numbers are in range, with those numbers; any text is read alike in upper and lower case,
// and what is accepted lies in range.
//
// Input: the settings file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "serial/LineSettings.h"
#include "support/ProfileReader.h"
#include "support/SettingsFile.h"

namespace {

struct Key {
    const char* Section;
    const char* Name;
};

// What the library reads.
const Key Keys[] = {
    {"Port", "baud"},         {"Port", "parity"},           {"Port", "databit"}, {"Port", "stopbit"},
    {"OutputInfoToFile", "ToFile"}, {"OutputInfoToFile", "Override"}, {"Devices", "COM1"}, {"Devices", "COM32"},
    {"Engine", "Pacing"},     {"Text", "CodePage"},
};
constexpr size_t KeyCount = sizeof Keys / sizeof Keys[0];

// The settings file lives in memory; the reader opens it by its path.
class MemoryFile {
public:
    MemoryFile() : Descriptor(memfd_create("Morvik.ini", 0))
    {
        if (Descriptor < 0) std::abort();
        Path = "/proc/self/fd/" + std::to_string(Descriptor);
    }
    void Write(const std::string& text)
    {
        FUZZ_CHECK(ftruncate(Descriptor, 0) == 0);
        FUZZ_CHECK(pwrite(Descriptor, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    }
    const char* PathText() const { return Path.c_str(); }

private:
    int Descriptor;
    std::string Path;
};

struct Found {
    bool Present;
    std::string Value;
    bool operator==(const Found& other) const { return Present == other.Present && Value == other.Value; }
};

Found Find(const MemoryFile& file, const std::string& section, const std::string& key)
{
    Found found{false, std::string()};
    found.Present = ProfileReader::Find(file.PathText(), section.c_str(), key.c_str(), found.Value);
    return found;
}

std::string Cased(const char* name, int how)
{
    std::string text(name);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool upper = how == 0 || (how == 2 && i % 2 == 0);
        if (upper && c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Every line end (CR LF, a lone CR, a lone LF) written as lineEnd.
std::string WithLineEnds(const std::string& text, const char* lineEnd)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += lineEnd;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Blanks, an optional sign, 1 to 9 decimal digits and nothing else.
bool PlainDecimal(const std::string& value, long& number)
{
    size_t i = value.find_first_not_of(" \t\v\f");
    if (i == std::string::npos) return false;
    const size_t sign = value[i] == '-' || value[i] == '+' ? 1 : 0;
    const std::string digits = value.substr(i + sign);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    // "0x", "0o" and "0b" take a base; a decimal value has none of those letters.
    number = std::strtol(value.c_str() + i, nullptr, 10);
    return true;
}

void CheckLineSettingsText(const std::string& text)
{
    LineSettings asIs, upper, lower;
    const bool accepted = asIs.Parse(text);
    std::string up = text, down = text;
    for (char& c : up) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (char& c : down) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    FUZZ_CHECK(upper.Parse(up) == accepted && lower.Parse(down) == accepted);
    if (!accepted) return;
    FUZZ_CHECK(asIs.Baud >= 0 && asIs.DataBits >= 5 && asIs.DataBits <= 8 && (asIs.StopBits == 1 || asIs.StopBits == 2));
    FUZZ_CHECK(std::string("NOEMS").find(asIs.Parity) != std::string::npos);
    for (const LineSettings* other : {&upper, &lower}) {
        FUZZ_CHECK(other->Baud == asIs.Baud && other->Parity == asIs.Parity && other->DataBits == asIs.DataBits &&
                   other->StopBits == asIs.StopBits);
    }
}

// [Port] as the library reads it, into the text the serial port parses.
void CheckPortSettings(const MemoryFile& file)
{
    const int32_t baud = SettingsFile::ReadInt("Port", "baud", 9600, file.PathText());
    const int32_t parity = SettingsFile::ReadInt("Port", "parity", 0, file.PathText());
    const int32_t dataBits = SettingsFile::ReadInt("Port", "databit", 8, file.PathText());
    const int32_t stopBits = SettingsFile::ReadInt("Port", "stopbit", 1, file.PathText());
    const char letter = parity == 1 ? 'O' : parity == 2 ? 'E' : 'N';
    char text[96];
    std::snprintf(text, sizeof text, "baud=%d parity=%c data=%d stop=%d", baud, letter, dataBits, stopBits);
    LineSettings line;
    const bool inRange = baud >= 0 && baud <= 999999999 && dataBits >= 5 && dataBits <= 8 &&
                         (stopBits == 1 || stopBits == 2);
    FUZZ_CHECK(line.Parse(text) == inRange);
    if (inRange) {
        FUZZ_CHECK(line.Baud == baud && line.Parity == letter && line.DataBits == dataBits && line.StopBits == stopBits);
    }
    CheckLineSettingsText(text);
}

// [Engine] Pacing as the library reads it: the default or a number the key knows, and for a
// value of blanks and digits that number.
void CheckLaterKey(const MemoryFile& file, const Found& pacing)
{
    const uint32_t read = SettingsFile::ReadNumber("Engine", "Pacing", 7, 1, file.PathText());
    long number = 0;
    const std::string value = pacing.Value.substr(0, pacing.Value.find(';'));
    const bool plain = pacing.Present && PlainDecimal(value, number) && value.find_first_of("+-") == std::string::npos;
    FUZZ_CHECK(read == 7 || read <= 1);
    if (plain) FUZZ_CHECK(read == (number <= 1 ? static_cast<uint32_t>(number) : 7u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    const std::string text(reinterpret_cast<const char*>(data), size);

    file.Write(text);
    Found asWritten[KeyCount];
    for (size_t k = 0; k < KeyCount; ++k) {
        asWritten[k] = Find(file, Keys[k].Section, Keys[k].Name);
        for (int how = 0; how < 3; ++how) {
            FUZZ_CHECK(Find(file, Cased(Keys[k].Section, how), Cased(Keys[k].Name, 2 - how)) == asWritten[k]);
        }
        long number = 0;
        if (asWritten[k].Present && PlainDecimal(asWritten[k].Value, number)) {
            FUZZ_CHECK(ProfileReader::ToInt(asWritten[k].Value, 12345) == static_cast<int32_t>(number));
        }
    }
    CheckPortSettings(file);
    CheckLineSettingsText(text);
    CheckLaterKey(file, asWritten[KeyCount - 2]);

    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        file.Write(WithLineEnds(text, lineEnd));
        for (size_t k = 0; k < KeyCount; ++k) FUZZ_CHECK(Find(file, Keys[k].Section, Keys[k].Name) == asWritten[k]);
    }
    return 0;
}
