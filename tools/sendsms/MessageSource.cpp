/*
 * Turns command-line arguments or batch lines into OutgoingMessage records, gathering problems
 * instead of stopping at the first faulty value. Both readers put phones through
 * PhoneCheck::Problem and texts through TextProblem, where an empty string means the value is
 * fine. Results are appended to the caller's vectors. Only a true return clears the messages for
 * sending: a batch with one bad line still leaves its good lines in messages.
 */
#include "MessageSource.h"

#include <iterator>

#include "PhoneCheck.h"

std::string MessageSource::TextProblem(const std::string& text)
{
    if (text.empty()) return "TEXT is empty";
    // A NUL is looked for in the std::string because c_str() would hide what follows it; positions
    // count from 1, so a NUL after "ab" is reported at 3.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        return "TEXT has a NUL byte at position " + std::to_string(nul + 1) + ": the library would send it cut there";
    return std::string();
}

bool MessageSource::FromArguments(const std::string& phone, const std::string& text, std::istream& input,
                                  std::vector<OutgoingMessage>& messages, std::vector<std::string>& problems)
{
    OutgoingMessage message;
    message.Phone = phone;
    message.Text = text;
    if (text == "-") {
        message.Text.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
        if (input.bad()) {
            problems.push_back("cannot read the TEXT from standard input");
            return false;
        }
        // Only trailing line ends go; inner ones stay part of the text. Input of nothing but line
        // ends becomes empty and is refused below.
        while (!message.Text.empty() && (message.Text.back() == '\n' || message.Text.back() == '\r'))
            message.Text.pop_back();
    }
    const std::string phoneProblem = PhoneCheck::Problem(phone);
    if (!phoneProblem.empty()) problems.push_back(phoneProblem);
    const std::string textProblem = TextProblem(message.Text);
    if (!textProblem.empty()) problems.push_back(text == "-" ? textProblem + " (read from standard input)" : textProblem);
    if (!problems.empty()) return false;
    messages.push_back(message);
    return true;
}

bool MessageSource::FromBatch(std::istream& input, const std::string& name, std::vector<OutgoingMessage>& messages,
                              std::vector<std::string>& problems)
{
    std::string line;
    int32_t number = 0;
    // The vector may already hold problems, so success is judged by growth from here.
    const size_t before = problems.size();
    while (std::getline(input, line)) {
        // Skipped lines count too, so a number matches what an editor shows and stays unique as a
        // tag.
        ++number;
        // A byte-order mark, as Windows editors save UTF-8, is no part of the first line.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = name + ":" + std::to_string(number) + ": ";
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            problems.push_back(where + "no TAB between PHONE and TEXT");
            continue;
        }
        OutgoingMessage message;
        message.Line = number;
        message.Phone = line.substr(0, tab);
        message.Text = line.substr(tab + 1);
        const std::string phoneProblem = PhoneCheck::Problem(message.Phone);
        if (!phoneProblem.empty()) problems.push_back(where + phoneProblem);
        const std::string textProblem = TextProblem(message.Text);
        if (!textProblem.empty()) problems.push_back(where + textProblem);
        // Both checks run first, so one line can report a bad phone and a bad text together.
        if (phoneProblem.empty() && textProblem.empty()) messages.push_back(message);
    }
    if (input.bad()) problems.push_back("cannot read " + name);
    // A source of only comments and empty lines is an error, but is not mentioned on top of other
    // problems.
    if (problems.size() == before && messages.empty()) problems.push_back(name + " has no messages");
    return problems.size() == before;
}
