#pragma once

#include <string>
#include <vector>

// The schema's migrations of one dialect ("sqlite", "postgresql"), in order: migration n
// brings the schema from version n - 1 to n. Built from gateway/schema/<dialect>/*.sql.
const std::vector<std::string>& Migrations(const std::string& dialect);
