#pragma once

#include <string>

// The simulator's command line.
struct Options {
    int ports = 1;
    int firstCom = 1;
    std::string linksDir;
    std::string pathsFile;
    int controlPort = 0;
    std::string readyFile;
    std::string recordFile;
    std::string serviceCentre = "+15550100000";
    bool exitWithParent = false;
    bool stamps = false;
    bool help = false;

    // False with a message for a bad command line.
    bool Parse(int argc, char** argv, std::string* error);
    static const char* Usage();
};
