#pragma once

// morvik-receive's exit statuses (listed in --help and the manual page); the numbers are
// those of morvik-send for the same causes.
enum class ReceiveExit : int {
    Listened = 0,      // it listened until Ctrl-C or the end of --seconds
    BadArguments = 2,  // nothing was loaded
    NoLibrary = 3,     // the library did not load, or lacks a function
    NoDevice = 4,      // a port did not open (missing, in use)
    NoAnswer = 5,      // a modem gave no OK to AT at the opening
    Failed = 6,        // anything else: the library did not start, the output could not be written
};
