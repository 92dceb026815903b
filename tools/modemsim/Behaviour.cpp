/*
 * Turns the words of a mode command into a Behaviour and back into text. Parse walks the words
 * once, with Number taking the value behind a word that needs one, and collects into a fresh
 * object that reaches the caller only when every word was understood. Describe writes the set
 * fields in a fixed order with the same words, so its text can be parsed again.
 */
#include "Behaviour.h"

#include <cstdlib>

namespace {

// Reads the word after words[i] as a decimal number from min to max. On success i is left on the
// number, so the caller's loop goes on behind it: for "slow 200", i moves from 0 to 1. A failure
// writes to error, which must not be null.
bool Number(const std::vector<std::string>& words, size_t& i, long min, long max, int& out, std::string* error) {
    const std::string& word = words[i];
    if (i + 1 >= words.size()) {
        *error = word + " needs a number";
        return false;
    }
    const std::string& text = words[++i];
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // An empty text would stop at its own end and pass as 0, hence the separate test; "20x" fails
    // at the x. A number too big for long comes back clamped, which the range test refuses.
    if (text.empty() || *end != '\0' || value < min || value > max) {
        *error = word + " takes a number from " + std::to_string(min) + " to " + std::to_string(max);
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

}  // namespace

bool Behaviour::Parse(const std::vector<std::string>& words, Behaviour& out, std::string* error) {
    Behaviour b;
    if (words.empty()) {
        *error = "no mode given";
        return false;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "normal") {
            // Drops what earlier words set: "silent normal slow 5" is only slow 5.
            b = Behaviour();
        } else if (w == "silent") {
            b.silent = true;
        } else if (w == "error") {
            // A following cmgs narrows the word to one command and is consumed here, or the loop
            // would refuse it as unknown. "error error cmgs" sets both flags.
            if (i + 1 < words.size() && words[i + 1] == "cmgs") {
                b.errorCmgs = true;
                ++i;
            } else {
                b.errorAll = true;
            }
        } else if (w == "cms") {
            if (!Number(words, i, 0, 999, b.cmsError, error)) return false;
        } else if (w == "slow") {
            if (!Number(words, i, 0, 600000, b.slowMs, error)) return false;
        } else if (w == "submit") {
            if (!Number(words, i, 0, 600000, b.submitMs, error)) return false;
        } else if (w == "okword") {
            b.okWord = true;
        } else if (w == "garbage") {
            b.garbage = true;
        } else if (w == "longline") {
            if (!Number(words, i, 1, 100000, b.longLine, error)) return false;
        } else if (w == "hangup") {
            b.hangup = true;
        } else if (w == "stall") {
            if (i + 1 < words.size() && words[i + 1] == "cmgs") {
                b.stallCmgs = true;
                ++i;
            } else {
                b.stall = true;
            }
        } else {
            *error = "unknown mode word: " + w;
            return false;
        }
    }
    out = b;
    return true;
}

std::string Behaviour::Describe() const {
    std::string s;
    const auto add = [&s](const std::string& w) { s += (s.empty() ? "" : " ") + w; };
    if (silent) add("silent");
    if (errorAll) add("error");
    if (errorCmgs) add("error cmgs");
    // 0 is a code that Parse takes, so unset is -1 here, while 0 means off for the other numbers.
    if (cmsError >= 0) add("cms " + std::to_string(cmsError));
    if (slowMs > 0) add("slow " + std::to_string(slowMs));
    if (submitMs > 0) add("submit " + std::to_string(submitMs));
    if (okWord) add("okword");
    if (garbage) add("garbage");
    if (longLine > 0) add("longline " + std::to_string(longLine));
    if (hangup) add("hangup");
    if (stall) add("stall");
    if (stallCmgs) add("stall cmgs");
    return s.empty() ? "normal" : s;
}
