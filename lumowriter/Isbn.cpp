/*
 * Extracts and checks an ISBN. Hyphens and spaces are skipped; any other non-digit, except an X
 * after exactly nine digits, makes the result empty. Ten or thirteen digits are then checked by
 * their check sum.
 */
#include "lumowriter/Isbn.h"

#include <cctype>

namespace lumowriter {

std::string ValidIsbn(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if ((c == 'X' || c == 'x') && digits.size() == 9) {
            digits += 'X';
        } else if (c != '-' && c != ' ') {
            return {};
        }
    }
    if (digits.size() == 10) {
        int sum = 0;
        for (int i = 0; i < 10; ++i) {
            const int value =
                digits[static_cast<size_t>(i)] == 'X' ? 10 : digits[static_cast<size_t>(i)] - '0';
            // Weights run from 10 down to 1. For example, 0306406152 sums to 132, a multiple of
            // 11.
            sum += value * (10 - i);
        }
        return sum % 11 == 0 ? digits : std::string();
    }
    if (digits.size() == 13 && digits.find('X') == std::string::npos) {
        int sum = 0;
        for (int i = 0; i < 13; ++i)
            sum += (digits[static_cast<size_t>(i)] - '0') * (i % 2 ? 3 : 1);
        return sum % 10 == 0 ? digits : std::string();
    }
    return {};
}

}  // namespace lumowriter
