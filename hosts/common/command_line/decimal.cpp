/*
 * Turns decimal text into a number in two steps: Read checks the characters and builds the value,
 * then the two public functions either refuse a value outside the bounds or move it to the nearer
 * one. Both leave `out` alone on failure.
 */
#include "hosts/common/command_line/decimal.h"

namespace {

// Larger than any bound a reader uses; a number beyond it counts as it.
constexpr int64_t kHuge = int64_t{1} << 62;

bool Read(std::string_view text, Sign sign, int64_t& out)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+') && sign == Sign::Allowed) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Testing before multiplying keeps the value within int64_t; once at kHuge it stays there,
        // however many digits follow.
        value = value > (kHuge - 9) / 10 ? kHuge : value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

} // namespace

bool ParseDecimal(std::string_view text, int64_t min, int64_t max, int64_t& out, Sign sign)
{
    int64_t value = 0;
    if (!Read(text, sign, value) || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

bool ParseDecimalClamped(std::string_view text, int64_t min, int64_t max, int64_t& out, Sign sign)
{
    int64_t value = 0;
    if (!Read(text, sign, value)) {
        return false;
    }
    out = value < min ? min : value > max ? max : value;
    return true;
}
