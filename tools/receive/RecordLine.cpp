/*
 * Builds a complete output line from a message or a report, tab-separated or as JSON by the flag
 * given at construction. Each text goes through Field, so a TAB, quote or line end inside it
 * cannot be mistaken for the line's own structure. Numbers and the words from State hold nothing
 * to escape and go in directly.
 */
#include "RecordLine.h"

#include <cstdio>

#include "Utf8Text.h"

namespace {

std::string Hex(const char* form, unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, form, byte);
    return text;
}

}  // namespace

const char* RecordLine::State(int32_t status)
{
    if (status >= 0 && status <= 31) return "delivered";
    if (status >= 32 && status <= 63) return "pending";
    // Negative values end up here too, along with 64 and above.
    return "failed";
}

std::string RecordLine::Field(const std::string& text) const
{
    std::string out;
    // JSON has to be UTF-8, so the text is converted first; the tab-separated form keeps the bytes
    // as they came.
    for (const char c : Json ? Utf8Text::From(text) : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters in the test below.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"':
            out += Json ? "\\\"" : "\"";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                out += Json ? Hex("\\u%04x", byte) : Hex("\\x%02x", byte);
            else
                out += c;
        }
    }
    // The quotes are added here, so callers must not put their own around a field.
    return Json ? "\"" + out + "\"" : out;
}

std::string RecordLine::Of(const ReceivedMessage& message) const
{
    const std::string port = std::to_string(message.Port);
    if (!Json)
        return "received\t" + port + "\t" + Field(message.SentAt) + "\t" + Field(message.Sender) + "\t" +
               Field(message.Text) + "\n";
    return "{\"type\":\"received\",\"port\":" + port + ",\"sender\":" + Field(message.Sender) +
           ",\"sent_at\":" + Field(message.SentAt) + ",\"text\":" + Field(message.Text) + "}\n";
}

std::string RecordLine::Of(const DeliveryReport& report) const
{
    const std::string port = std::to_string(report.Port), tag = std::to_string(report.Tag),
                      piece = std::to_string(report.Piece), pieces = std::to_string(report.Pieces),
                      status = std::to_string(report.Status);
    // Here piece and pieces share one field, as in "2/3"; the JSON form gives them as two numbers.
    if (!Json)
        return "report\t" + port + "\t" + Field(report.DoneAt) + "\t" + tag + "\t" + piece + "/" + pieces + "\t" +
               status + "\t" + State(report.Status) + "\n";
    return "{\"type\":\"report\",\"port\":" + port + ",\"tag\":" + tag + ",\"piece\":" + piece +
           ",\"pieces\":" + pieces + ",\"status\":" + status + ",\"state\":\"" + State(report.Status) +
           "\",\"done_at\":" + Field(report.DoneAt) + "}\n";
}
