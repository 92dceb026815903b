#include "Log.h"

#include <unistd.h>

void LogLine(const std::string& line)
{
    // A database's message may run over several lines: one event stays one line.
    std::string whole;
    whole.reserve(line.size() + 1);
    for (char c : line) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!whole.empty() && whole.back() != ' ') whole += ' ';
        } else {
            whole += c;
        }
    }
    whole += '\n';
    size_t done = 0;
    while (done < whole.size()) {
        const ssize_t n = write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
