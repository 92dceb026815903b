#pragma once

// Ctrl-C (and SIGTERM on POSIX, a console close on Windows) asks the listening loop to end;
// the handler only sets a flag, which the loop reads between its looks. A closed output
// (SIGPIPE) is left to the failed write.
class StopRequest {
public:
    static void Install();
    static bool Requested();
};
