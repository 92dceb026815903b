/*
 * Reads AT+CNMI settings and decides whether this modem takes them. Fields splits both the
 * command's arguments and the patterns of accepted settings, marking an empty field -2 and a star
 * -1; Parse then turns an empty field into 0, while SetAccepted refuses it. SetAccepted replaces
 * all_ and patterns_ only when its words are good, and Accepts judges a setting by these two.
 */
#include "Cnmi.h"

#include <cctype>

namespace {

// Comma-separated fields of digits (or "*" when allowed); empty ones are left as -2.
bool Fields(const std::string& text, bool star, std::vector<int>& out) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string field = text.substr(start, comma - start);
        if (field.empty()) out.push_back(-2);
        else if (star && field == "*") out.push_back(-1);
        else if (field.size() == 1 && std::isdigit(static_cast<unsigned char>(field[0]))) out.push_back(field[0] - '0');
        else return false;
        // The end is tested before start moves on, so a trailing comma still yields an empty last
        // field: "2,1," gives 2, 1, -2, and an empty text gives a single -2.
        if (comma == text.size()) break;
        start = comma + 1;
    }
    // More than five fields would make the callers index past kMax.
    return out.size() <= 5;
}

// The highest value of each field, in the order mode, mt, bm, ds, bfr; Ranges() states the same
// limits as text.
const int kMax[5] = {3, 3, 3, 2, 1};

}  // namespace

std::string Cnmi::Setting::Text() const {
    return std::to_string(mode) + "," + std::to_string(mt) + "," + std::to_string(bm) + "," + std::to_string(ds) +
           "," + std::to_string(bfr);
}

bool Cnmi::Parse(const std::string& args, Setting& out) {
    std::vector<int> f;
    if (!Fields(args, false, f)) return false;
    int values[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] > kMax[i]) return false;
        if (f[i] >= 0) values[i] = f[i];
    }
    out = Setting{values[0], values[1], values[2], values[3], values[4]};
    return true;
}

bool Cnmi::SetAccepted(const std::vector<std::string>& words, std::string* error) {
    if (words.size() == 1 && (words[0] == "all" || words[0] == "none")) {
        all_ = words[0] == "all";
        patterns_.clear();
        return true;
    }
    std::vector<std::vector<int>> patterns;
    for (const std::string& w : words) {
        std::vector<int> f;
        bool ok = Fields(w, true, f) && f.size() == 5;
        // A star's -1 passes the upper limit; an empty field's -2 has to be refused by name.
        for (size_t i = 0; ok && i < f.size(); ++i) ok = f[i] != -2 && f[i] <= kMax[i];
        if (!ok) {
            *error = "a setting is five values such as 2,1,0,2,0 (* for any): " + w;
            return false;
        }
        patterns.push_back(f);
    }
    if (patterns.empty()) {
        *error = "give all, none or settings";
        return false;
    }
    all_ = false;
    patterns_.swap(patterns);
    return true;
}

bool Cnmi::Accepts(const Setting& s) const {
    if (all_) return true;
    const int values[5] = {s.mode, s.mt, s.bm, s.ds, s.bfr};
    for (const auto& p : patterns_) {
        bool match = true;
        // A negative entry is a star: 2,*,0,*,0 takes 2,1,0,2,0 but not 2,1,1,2,0.
        for (size_t i = 0; i < 5 && match; ++i) match = p[i] < 0 || p[i] == values[i];
        if (match) return true;
    }
    return false;
}
