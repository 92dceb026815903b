/*
 * Prefixes each note and flushes it, so a redirected stderr shows it at once.
 */
#include "Progress.h"

#include <cstdio>

void Progress::Note(const std::string& text) const
{
    std::fprintf(stderr, "morvik-send: %s\n", text.c_str());
    std::fflush(stderr);
}
