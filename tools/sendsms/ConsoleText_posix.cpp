/*
 * Passes arguments, standard input and message texts through as plain bytes; no conversion takes
 * place, so ForLibrary cannot fail here and leaves the problem text untouched.
 */
#include "ConsoleText.h"

#include <iostream>
#include <iterator>

std::vector<std::string> ConsoleText::Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool ConsoleText::ReadStandardInput(std::string& text)
{
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
}

bool ConsoleText::ForLibrary(const std::string& text, const std::string&, std::string& converted, std::string&)
{
    converted = text;
    return true;
}
