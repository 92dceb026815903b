#pragma once

#include <string>

// Where the module that holds this code lies: the shared library when the code is built into
// one, the program itself when it is linked statically into a program.
namespace ModuleFile {

// The module file's full path, absolute, as it was when the module was loaded (a later change
// of the current directory does not move it); empty when the platform cannot tell it whole.
// On Linux a symbolic link that the module was loaded through counts by its own directory.
// Windows: in UTF-8, whatever the ANSI code page.
std::string Path();

// The separator between the directory and the file name ("\\" or "/").
char Separator();

}  // namespace ModuleFile
