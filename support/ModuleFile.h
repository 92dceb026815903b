#pragma once

#include <string>

// Where the module that holds this code lies: the shared library when the code is built into
// one, the program itself when it is linked statically into a program.
namespace ModuleFile {

// The module file's full path; empty when the platform cannot tell it whole.
std::string Path();

// The separator between the directory and the file name ("\\" or "/").
char Separator();

}  // namespace ModuleFile
