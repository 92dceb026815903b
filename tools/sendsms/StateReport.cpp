/*
 * Opens one port, asks for its network state and prints a single tab-separated line on standard
 * output; failures go to standard error as notes. Each failure also picks the exit status, and a
 * run that reaches OpenSms ends with FreeSmsRes.
 */
#include "StateReport.h"

#include <cstdio>
#include <string>

#include "ErrorText.h"

StateReport::StateReport(MorvikLibrary& library, const SendOptions& options, const Progress& progress)
    : Library(library), Options(options), Say(progress)
{
}

ExitStatus StateReport::Run()
{
    const std::string port = "COM" + std::to_string(Options.Port + 1);
    // The pointer is optional in MorvikLibrary, so it must be tested before use. Returning here
    // needs no FreeSmsRes, as no library function has been called yet.
    if (Library.GetSmsPortState == nullptr) {
        Say.Note("the library has no function GetSmsPortState (a version without it)");
        return ExitStatus::NoLibrary;
    }
    Say.Note("opening port " + std::to_string(Options.Port) + " (" + port +
             "); a modem that does not answer holds this for about 10 s");
    const int32_t opened = Library.OpenSms(Options.Port);
    // Fetched right after OpenSms, since a later call could replace the code that explains this
    // one.
    const int32_t code = Library.GetSmsError();
    // Sent serves as the success status here, though no message is involved.
    ExitStatus status = ExitStatus::Sent;
    if (opened != 1) {
        Say.Note(port + " did not open: " + ErrorText::Code(code));
        status = code == 4 ? ExitStatus::NoDevice : ExitStatus::Failed;
    } else if (code == 6) {
        Say.Note("the modem on " + port + " did not answer: " + ErrorText::Code(code));
        status = ExitStatus::NoAnswer;
    } else {
        int32_t registered = 0;
        int32_t signal = 0;
        char network[128] = {0};
        // The buffer's size goes along with it, and its zero fill keeps it a valid string from the
        // start. Nothing is printed on standard output unless the call returns 1.
        if (Library.GetSmsPortState(Options.Port, &registered, &signal, network, sizeof network) == 1) {
            std::printf("%d\t%d\t%s\n", static_cast<int>(registered), static_cast<int>(signal), network);
            std::fflush(stdout);
        } else {
            Say.Note("the modem on " + port + " did not tell its network state within 10 s");
            status = ExitStatus::NoAnswer;
        }
    }
    Library.FreeSmsRes();
    return status;
}
