// morvik-send: a small host of the library. Loads it by path, opens a port, queues one
// message or a batch, and reports how each message ended, as the library's per-message
// outcomes tell it; then shuts the library down. --help has the details.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConsoleText.h"
#include "ExitStatus.h"
#include "LibrarySettings.h"
#include "MessageSource.h"
#include "MorvikLibrary.h"
#include "Progress.h"
#include "Sender.h"
#include "StateReport.h"
#include "TextCheck.h"

namespace {

int Exit(ExitStatus status) { return static_cast<int>(status); }

// GetSmsPortState is used when the library has it (--state refuses a library without it).
bool LoadForSending(MorvikLibrary& library, const std::string& path, std::string& error)
{
    return library.Load(path,
                        {"OpenSms", "SendSms", "GetSmsError", "SetSmsNationalMode", "FreeSmsRes", "GetSmsOutcome",
                         "GetSmsPending", "GetSmsLostOutcomes"},
                        "one without per-message outcomes", error);
}

int BadArguments(const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems) std::fprintf(stderr, "morvik-send: %s\n", problem.c_str());
    std::fprintf(stderr, "Nothing was sent. Try 'morvik-send --help'.\n");
    return Exit(ExitStatus::BadArguments);
}

bool ReadMessages(const SendOptions& options, std::vector<OutgoingMessage>& messages, std::vector<std::string>& problems)
{
    if (!options.Batch) {
        std::string input;
        if (options.Text == "-" && !ConsoleText::ReadStandardInput(input)) {
            problems.push_back("cannot read the TEXT from standard input");
            return false;
        }
        std::istringstream stream(input);
        return MessageSource::FromArguments(options.Phone, options.Text, stream, messages, problems);
    }
    if (options.BatchFile == "-") return MessageSource::FromBatch(std::cin, "standard input", messages, problems);
    std::ifstream file(std::filesystem::u8path(options.BatchFile), std::ios::binary);
    if (!file) {
        problems.push_back("cannot open the batch file " + options.BatchFile);
        return false;
    }
    return MessageSource::FromBatch(file, options.BatchFile, messages, problems);
}

// A text that the library takes but whose bytes are not all characters is sent with
// replacement characters: said before anything is sent, and sent all the same.
void WarnOfBadBytes(const SendOptions& options, const std::vector<OutgoingMessage>& messages)
{
    for (const OutgoingMessage& message : messages) {
        const std::string warning = TextCheck::Warning(message.Text);
        if (warning.empty()) continue;
        const std::string where =
            options.Batch ? (options.BatchFile == "-" ? "standard input" : options.BatchFile) + ":" +
                                std::to_string(message.Line) + ": "
                          : std::string();
        std::fprintf(stderr, "morvik-send: warning: %s%s\n", where.c_str(), warning.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = ConsoleText::Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    SendOptions options;
    std::string error;
    if (!CommandLine::Parse(static_cast<int>(pointers.size()), pointers.data(), options, error))
        return BadArguments({error});
    if (options.Help) {
        std::fputs(CommandLine::Usage(), stdout);
        return Exit(ExitStatus::Sent);
    }
    const Progress progress;
    MorvikLibrary library;
    if (options.State) {
        if (!LoadForSending(library, options.Library, error)) {
            progress.Note("cannot use the library " + options.Library + ": " + error);
            return Exit(ExitStatus::NoLibrary);
        }
        return Exit(StateReport(library, options, progress).Run());
    }
    std::vector<OutgoingMessage> messages;
    std::vector<std::string> problems;
    if (!ReadMessages(options, messages, problems)) return BadArguments(problems);
    WarnOfBadBytes(options, messages);

    if (!LoadForSending(library, options.Library, error)) {
        progress.Note("cannot use the library " + options.Library + ": " + error);
        progress.Note("give its path with --library PATH; nothing was sent");
        return Exit(ExitStatus::NoLibrary);
    }
    // A message of the command line or the console, in the code page the library reads; a
    // batch is taken as its bytes are.
    if (!options.Batch) {
        std::string converted;
        if (!ConsoleText::ForLibrary(messages.front().Text, LibrarySettings::Path(library.File()), converted, error))
            return BadArguments({error});
        messages.front().Text = converted;
    }
    const std::filesystem::path folder = std::filesystem::path(options.Library).parent_path();
    progress.Note("loaded " + options.Library +
                  (folder.empty() ? std::string() : "; its settings are " + (folder / "Morvik.ini").string()));
    return Exit(Sender(library, options, progress).Run(messages));
}
