#pragma once

#include <string>
#include <vector>

#include "Storage.h"

// The lines of `status`: a table for people, or one JSON object per line for scripts.
std::string FormatStatus(const std::vector<StatusLine>& lines, bool json);
