/*
 * Renders one snapshot as a single line of text; a negative HeapBytes leaves the heap part out
 * altogether.
 */
#include "ProcessResources.h"

std::string ProcessResources::Text() const
{
    std::string text = "descriptors " + std::to_string(Descriptors) + ", threads " + std::to_string(Threads) +
                       ", resident " + std::to_string(ResidentKiB) + " KiB";
    if (HeapBytes >= 0) text += ", heap in use " + std::to_string(HeapBytes) + " bytes";
    return text;
}
