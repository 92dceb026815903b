#include "Log.h"

#include <unistd.h>

void LogLine(const std::string& line)
{
    std::string whole = line;
    whole += '\n';
    size_t done = 0;
    while (done < whole.size()) {
        const ssize_t n = write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
