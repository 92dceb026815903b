#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// One message to send; Line is its line in the batch (1 for a single message) and the tag
// it is queued with, which pairs its outcome with it.
struct OutgoingMessage {
    int32_t Line = 1;
    std::string Phone;
    std::string Text;
};

// Builds the messages of a run and checks every one of them as the library would, so that
// a bad one is reported, with what is wrong, before anything is sent.
class MessageSource {
public:
    // PHONE and TEXT from the command line; TEXT "-" is the whole of input, its final line
    // ends dropped.
    static bool FromArguments(const std::string& phone, const std::string& text, std::istream& input,
                              std::vector<OutgoingMessage>& messages, std::vector<std::string>& problems);

    // PHONE<TAB>TEXT lines; empty lines and lines starting with # are skipped, and so is a
    // UTF-8 byte-order mark at the start. name is how problems name the source
    // ("batch.txt:3: ...").
    static bool FromBatch(std::istream& input, const std::string& name, std::vector<OutgoingMessage>& messages,
                          std::vector<std::string>& problems);

private:
    // The problem with a text, empty when the library takes it.
    static std::string TextProblem(const std::string& text);
};
