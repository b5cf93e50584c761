#pragma once

#include <string>

namespace lumowriter {

// The ISBN in text such as "978-0-306-40615-7", "0-306-40615-2" or "urn:isbn:9780306406157": its
// 10 or 13 digits (an ISBN-10 may end in X) when the check digit holds, else empty.
std::string ValidIsbn(const std::string& text);

}  // namespace lumowriter
