/*
 * Turns one line of the simulator's record into a SimRecord. Parser walks the text once with a
 * single index and puts every key and value into a map of strings; Parse then copies the known
 * keys from that map into typed members through Int and Str. Parser's methods report failure by
 * returning false, which ends the whole parse.
 */
#include "SimRecord.h"

#include <cstdlib>

namespace {

class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    bool Object(std::map<std::string, std::string>& fields) {
        Skip();
        if (!Eat('{')) return false;
        Skip();
        // An empty object is accepted here, since the loop below demands a key. AtEnd lets only
        // blanks follow the brace.
        if (Eat('}')) return AtEnd();
        for (;;) {
            std::string key, value;
            Skip();
            if (!String(key)) return false;
            Skip();
            if (!Eat(':')) return false;
            Skip();
            if (!Value(value)) return false;
            // When a key comes twice, the later value wins.
            fields[key] = value;
            Skip();
            if (Eat(',')) continue;
            if (Eat('}')) return AtEnd();
            return false;
        }
    }

private:
    bool AtEnd() {
        Skip();
        return i_ == s_.size();
    }
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    bool Eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // A value without quotes is the run of characters up to a comma, a closing brace or a space,
    // kept as text: 12 and true become "12" and "true". A nested object fails, because its own
    // brace ends the value and the outer one is then left over for AtEnd.
    bool Value(std::string& out) {
        if (i_ < s_.size() && s_[i_] == '"') return String(out);
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') ++i_;
        out = s_.substr(start, i_ - start);
        return !out.empty();
    }
    // Appends one code point as one to four bytes, six bits to each byte after the first: 0x20AC
    // becomes E2 82 AC.
    static void Utf8(std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool Hex4(unsigned long& cp) {
        // i_ never passes the end of the text, so this subtraction cannot wrap.
        if (s_.size() - i_ < 4) return false;
        std::string digits = s_.substr(i_, 4);
        char* end = nullptr;
        cp = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0') return false;
        i_ += 4;
        return true;
    }
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        out.clear();
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned long cp;
                if (!Hex4(cp)) return false;
                // A high surrogate followed by another escape forms one code point: D83D and DE00
                // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(i_, 2, "\\u") == 0) {
                    i_ += 2;
                    unsigned long low;
                    if (!Hex4(low)) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                Utf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    // Only a reference: the line must outlive the parser.
    const std::string& s_;
    size_t i_ = 0;
};

int Int(const std::map<std::string, std::string>& f, const char* key, int fallback) {
    auto it = f.find(key);
    // The fallback stands for a missing key only; text that does not begin with a number gives 0
    // from atoi.
    return it == f.end() ? fallback : std::atoi(it->second.c_str());
}

std::string Str(const std::map<std::string, std::string>& f, const char* key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

}  // namespace

bool SimRecord::Parse(const std::string& line, SimRecord& out) {
    // Filled apart from out, so that a line that fails to parse leaves the caller's record
    // untouched.
    SimRecord r;
    if (!Parser(line).Object(r.fields)) return false;
    r.raw = line;
    r.com = Int(r.fields, "com", 0);
    r.type = Str(r.fields, "type");
    r.text = Str(r.fields, "text");
    r.number = Str(r.fields, "number");
    r.toa = Str(r.fields, "toa");
    r.length = Int(r.fields, "length", -1);
    r.length_ok = Str(r.fields, "length_ok") == "true";
    r.ok = Str(r.fields, "ok") == "true";
    r.pdu = Str(r.fields, "pdu");
    r.dcs = Int(r.fields, "dcs", -1);
    r.vp = Int(r.fields, "vp", -1);
    r.ref = Int(r.fields, "ref", -1);
    r.answer = Str(r.fields, "answer");
    r.error = Str(r.fields, "error");
    out = std::move(r);
    return true;
}
