#pragma once

#include <string>
#include <vector>

// The leading dotted numbers of a reader software version: "001.024-RM-024-R" is 1.24. An empty
// version has none and is older than any other.
std::vector<unsigned long> VersionNumbers(const std::string& version);
// True when a is an older version than b.
bool IsOlderVersion(const std::string& a, const std::string& b);
