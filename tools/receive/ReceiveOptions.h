#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What morvik-receive's command line asks for.
struct ReceiveOptions {
    bool Help = false;
    bool Json = false;
    std::string Library;
    // How long to listen; negative: until Ctrl-C.
    long Seconds = -1;
    std::vector<int32_t> Ports;
};
