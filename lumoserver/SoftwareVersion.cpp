/*
 * Splits a version string into its leading dot-separated decimal numbers and compares two versions
 * by those numbers alone. The shorter list is padded with zeros, and anything after the first
 * character that is neither a digit nor a following dot is ignored.
 */
#include "lumoserver/SoftwareVersion.h"

#include <algorithm>
#include <cctype>

std::vector<unsigned long> VersionNumbers(const std::string& version) {
    std::vector<unsigned long> numbers;
    std::size_t at = 0;
    while (at < version.size() && std::isdigit(static_cast<unsigned char>(version[at]))) {
        unsigned long number = 0;
        // Digits stop being read once the number reaches 100000000, which keeps it well inside
        // unsigned long. The digit left over is not a '.', so the outer loop ends there too.
        while (at < version.size() && std::isdigit(static_cast<unsigned char>(version[at])) &&
               number < 100000000)
            number = number * 10 + static_cast<unsigned long>(version[at++] - '0');
        numbers.push_back(number);
        if (at >= version.size() || version[at] != '.') break;
        ++at;
    }
    return numbers;
}

bool IsOlderVersion(const std::string& a, const std::string& b) {
    std::vector<unsigned long> older = VersionNumbers(a);
    std::vector<unsigned long> newer = VersionNumbers(b);
    const std::size_t length = std::max(older.size(), newer.size());
    // An empty list would pad to all zeros and tie with "000.000", so it is made older first: []
    // against [0,0] gives true.
    if (older.empty() && !newer.empty()) return true;
    older.resize(length, 0);
    newer.resize(length, 0);
    // Lexicographic vector compare after padding, so "1.9" against "1.10" compares [1,9] with
    // [1,10] and is older.
    return older < newer;
}
