#pragma once

// morvik-send's exit statuses, one for each way a run can end (listed in --help and the
// manual page). In a run of several messages the first message that did not go decides.
enum class ExitStatus : int {
    Sent = 0,          // every message was sent
    Refused = 1,       // the modem refused a message (ERROR, +CMS ERROR)
    BadArguments = 2,  // nothing was sent (a library loaded to learn its code page is not started)
    NoLibrary = 3,     // the library did not load, or lacks a function
    NoDevice = 4,      // the port did not open (missing, in use), or its device went away
    NoAnswer = 5,      // the modem did not answer: AT at the opening, or a message in time
    Failed = 6,        // anything else: the library refused a message, could not encode it or start
};
